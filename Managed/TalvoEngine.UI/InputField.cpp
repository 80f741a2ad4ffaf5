/*
 * Runs an editable text box, turning key events, pointer drags or an on-screen keyboard's text
 * into edits of one UTF-16 string. Keys arrive through SelectionUpdated and keyboard text through
 * UpdateFrame. UpdateLabel lays out the whole text in a private generator, picks a range from
 * m_DrawStart to m_DrawEnd around the caret and hands that slice to the text component. Caret and
 * selection are drawn later, in a rebuild stage, from the component's own generator, so their
 * indices are offsets from m_DrawStart. Activation is requested first and carried out in
 * UpdateFrame; deactivation settles the text and raises the end-edit event.
 */
#include "Managed/TalvoEngine.UI/InputField.h"

#include <algorithm>
#include <cmath>

#include "Managed/TalvoEngine.UI/EventSystem.h"
#include "Managed/TalvoEngine.UI/LayoutSystem.h"
#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/RectTransform.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Platform/Unicode/UnicodeText.h"

namespace TalvoEngine::UI
{
using System::Collections::Generic::List;

namespace
{
// A null managed string turns into an empty one here, which lets the editing code work on
// std::u16string values without null tests of its own.
std::u16string FieldU16(System::String* s)
{
    return s == nullptr ? std::u16string() : std::u16string(s->Chars(), static_cast<size_t>(s->Length()));
}

System::String* FieldStr(const std::u16string& s)
{
    return System::String::NewUTF16(s.data(), static_cast<int32_t>(s.size()));
}

int32_t FieldLen(const std::u16string& s)
{
    // Lengths and indices in this class count UTF-16 units, as 32-bit signed integers, so that
    // expressions such as caret minus one can go below zero and be clamped afterwards.
    return static_cast<int32_t>(s.size());
}

bool FieldContains(const std::u16string& text, const char16_t* part)
{
    return text.find(part) != std::u16string::npos;
}

// Letters and their cases are Unicode's (Platform/Unicode); conversions follow the current
// culture, the locale the process was started with.
bool FieldIsLetter(char16_t c)
{
    return unicode::IsLetter(c);
}
bool FieldIsLower(char16_t c)
{
    return unicode::IsLower(c);
}
bool FieldIsUpper(char16_t c)
{
    return unicode::IsUpper(c);
}
char16_t FieldToUpper(char16_t c)
{
    const uint32_t upper = unicode::ToUpper(c, unicode::CurrentCulture());
    // The mapping can yield a code point that does not fit one UTF-16 unit. The character is then
    // returned unchanged, since the callers replace exactly one char16_t with one char16_t.
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}
char16_t FieldToLower(char16_t c)
{
    const uint32_t lower = unicode::ToLower(c, unicode::CurrentCulture());
    return lower <= 0xFFFF ? static_cast<char16_t>(lower) : c;
}

// Decides which modifier bit CtrlHeld tests for shortcuts and word jumps.
bool FieldIsPlatformWithCommandKey(int32_t platform)
{
    return platform == 0 || platform == 1 || platform == 3;
}

List<UILineInfo>* FieldLinesOf(TextGenerator* generator)
{
    // The list belongs to the generator and describes its latest layout, so it must be fetched
    // from the generator that matches the indices in use: whole-text indices for the cached one,
    // drawn-slice indices for the text component's.
    return aot::Checked(generator)->get_lines();
}

List<UICharInfo>* FieldCharsOf(TextGenerator* generator)
{
    return aot::Checked(generator)->get_characters();
}

bool FieldSameVector(Vector2 a, Vector2 b)
{
    // Compares exactly, with no tolerance: SyncCaretTransform may skip its writes only when
    // copying would change nothing.
    return a.x == b.x && a.y == b.y;
}
bool FieldSameVector(Vector3 a, Vector3 b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool FieldSameRotation(Quaternion a, Quaternion b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

// Sets the defaults of a plain single-line field. Both event objects are created here so listeners
// can be added straight away, yet the senders still test them for null because the fields can be
// replaced.
InputField::InputField()
{
    m_ContentType = InputFieldContentType::Standard;
    m_InputType = InputFieldInputType::Standard;
    m_AsteriskChar = u'*';
    m_KeyboardType = TouchScreenKeyboardType::Default;
    m_LineType = InputFieldLineType::SingleLine;
    m_CharacterValidation = InputFieldCharacterValidation::None;
    m_OnEndEdit = aot::New<EndEditEvent>();
    m_OnValueChanged = aot::New<ValueChangedEvent>();
    // Used only when m_CustomCaretColor is set or there is no live text component; otherwise
    // get_caretColor returns the text's own colour.
    m_CaretColor = Color(50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f);
    m_SelectionColor = Color(168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f);
    m_Text = System::String::Empty();
    m_TextBeforeEdit = System::String::Empty();
    // Blinks per second: 0.85 gives a period of about 1.18 seconds, with the caret shown for the
    // first half of it.
    m_CaretBlinkRate = 0.85f;
    m_CaretWidth = 1;
}

// ---------------------------------------------------------------- model

std::u16string InputField::Text16()
{
    return FieldU16(m_Text);
}

void InputField::SetText16(const std::u16string& value)
{
    // Swaps in a new managed string and leaves the old one untouched. ActivateNow depends on this:
    // m_TextBeforeEdit points at the same object as m_Text until the first edit replaces m_Text.
    m_Text = FieldStr(value);
}

// Replaces the whole text from code. The new text is filtered or cut to the limit, copied to an
// open touch keyboard, and then announced through the value-changed event before the label is
// refreshed. Assigning the text already held returns early, so it raises no event, and a handler
// that writes the same value back does not loop.
void InputField::set_text(System::String* value)
{
    // A null text is taken as empty rather than raising later in the editing code.
    std::u16string incoming = FieldU16(value);
    if (m_Text != nullptr && Text16() == incoming)
        return;
    if (m_OnValidateInput != nullptr || m_CharacterValidation != InputFieldCharacterValidation::None)
    {
        std::u16string built;
        // The text is emptied and rebuilt in a local string, so each character is judged against
        // those accepted so far and not against the old text.
        m_Text = System::String::Empty();
        // Validate also accepts a minus sign while the anchor or caret is 0. Parking both at the
        // end of the incoming text leaves index 0 as the one place where a minus passes.
        m_SelectionAnchor = m_CaretIndex = FieldLen(incoming);
        int32_t examined = FieldLen(incoming);
        // The limit caps how many incoming characters are examined, not how many are kept. With a
        // limit of 4 and integer validation, "12a456" is examined as "12a4" and becomes "124".
        if (m_CharacterLimit > 0)
            examined = std::min(m_CharacterLimit, examined);
        for (int32_t i = 0; i < examined; ++i)
        {
            char16_t c = Check(built, FieldLen(built), incoming[static_cast<size_t>(i)]);
            // Zero is the rejection code of both the callback and Validate, so a refused character
            // is dropped and the loop carries on with the next.
            if (c != 0)
                built.push_back(c);
        }
        SetText16(built);
    }
    else
    {
        if (m_CharacterLimit > 0 && FieldLen(incoming) > m_CharacterLimit)
            incoming.resize(static_cast<size_t>(m_CharacterLimit));
        SetText16(incoming);
    }
    // Without this an open keyboard would still hold the old text, and the next UpdateFrame would
    // read it back over the new one.
    if (m_TouchKeyboard != nullptr)
        m_TouchKeyboard->set_text(m_Text);
    // Filtering and cutting can leave the text shorter than the selection indices, so both are
    // pulled back to its end.
    if (m_SelectionAnchor > m_Text->Length())
        m_SelectionAnchor = m_CaretIndex = m_Text->Length();
    SendValueChangedAndUpdateLabel();
}

// Judges one character for set_text. A validation callback, when set, replaces the built-in rules
// entirely; the two are not combined.
char16_t InputField::Check(const std::u16string& text, int32_t index, char16_t ch)
{
    if (m_OnValidateInput != nullptr)
        return m_OnValidateInput->Invoke(FieldStr(text), index, ch);
    return Validate(FieldStr(text), index, ch);
}

void InputField::set_caretBlinkRate(float value)
{
    // The running blink coroutine reads the rate on each pass, so a changed rate needs no restart.
    // The call matters when the rate leaves zero, as the coroutine has ended by then.
    if (PropertySetter::SetValue(m_CaretBlinkRate, value) && m_HasFocus)
        SetCaretActive();
}

void InputField::set_caretWidth(int32_t value)
{
    if (PropertySetter::SetValue(m_CaretWidth, value))
        MarkGeometryDirty();
}

Color InputField::get_caretColor()
{
    // The stored colour also serves as the fallback when there is no text component to take a
    // colour from.
    if (m_CustomCaretColor || !Alive(m_TextComponent))
        return m_CaretColor;
    return m_TextComponent->get_color();
}

void InputField::set_caretColor(Color value)
{
    if (PropertySetter::SetColor(m_CaretColor, value))
        MarkGeometryDirty();
}

void InputField::set_customCaretColor(bool value)
{
    if (m_CustomCaretColor == value)
        return;
    m_CustomCaretColor = value;
    MarkGeometryDirty();
}

void InputField::set_selectionColor(Color value)
{
    if (PropertySetter::SetColor(m_SelectionColor, value))
        MarkGeometryDirty();
}

void InputField::set_characterLimit(int32_t value)
{
    // Negative limits become 0, which the editing code reads as no limit. Lowering the limit does
    // not shorten text already present; it applies to later edits and assignments.
    if (PropertySetter::SetValue(m_CharacterLimit, std::max(0, value)))
        UpdateLabel();
}

// Applies a preset. The single settings below it are overwritten by EnforceContentType, except for
// Custom, which leaves them as they are.
void InputField::set_contentType(InputFieldContentType value)
{
    if (PropertySetter::SetValue(m_ContentType, value))
        EnforceContentType();
}

void InputField::set_lineType(InputFieldLineType value)
{
    // Standard and Autocorrected are allowed to keep their name, because these two presets leave
    // the line type alone. The other presets force a single line, so changing it turns them into
    // Custom.
    if (PropertySetter::SetValue(m_LineType, value))
        SetToCustomIfContentTypeIsNot({InputFieldContentType::Standard, InputFieldContentType::Autocorrected});
}

void InputField::set_inputType(InputFieldInputType value)
{
    // The field is assigned before the switch to Custom. EnforceContentType returns at once for
    // Custom, so the new value survives.
    if (PropertySetter::SetValue(m_InputType, value))
        SetToCustom();
}

void InputField::set_keyboardType(TouchScreenKeyboardType value)
{
    if (PropertySetter::SetValue(m_KeyboardType, value))
        SetToCustom();
}

void InputField::set_characterValidation(InputFieldCharacterValidation value)
{
    if (PropertySetter::SetValue(m_CharacterValidation, value))
        SetToCustom();
}

void InputField::set_asteriskChar(char16_t value)
{
    if (PropertySetter::SetValue(m_AsteriskChar, value))
        UpdateLabel();
}

// On the platforms listed the serialized setting decides; elsewhere the answer is true.
// UpdateCaretGeometry relies on it too: a false answer means the field draws no caret or selection
// of its own.
bool InputField::get_shouldHideMobileInput()
{
    switch (Application::get_platform())
    {
    case 8:
    case 11:
    case 22:
    case 23:
    case 31:
        return m_HideMobileInput;
    default:
        return true;
    }
}

bool InputField::ShouldActivateOnSelect()
{
    return Application::get_platform() != 31;
}

// Expands the content type into input type, keyboard, validation and, for most presets, line type.
void InputField::EnforceContentType()
{
    using CT = InputFieldContentType;
    using V = InputFieldCharacterValidation;
    // Writes the fields directly. Going through the setters would call SetToCustom and lose the
    // very content type being applied.
    auto apply = [this](InputFieldInputType input, int32_t keyboard, V validation) {
        m_InputType = input;
        m_KeyboardType = static_cast<TouchScreenKeyboardType>(keyboard);
        m_CharacterValidation = validation;
    };
    // This first switch settles the types that must keep the line type as it is. The presets that
    // go on to the second switch are made single-line in between.
    switch (m_ContentType)
    {
    case CT::Standard:
        apply(InputFieldInputType::Standard, 0, V::None);
        return;
    case CT::Autocorrected:
        apply(InputFieldInputType::AutoCorrect, 0, V::None);
        return;
    case CT::Custom:
        return;
    default:
        break;
    }
    m_LineType = InputFieldLineType::SingleLine;
    switch (m_ContentType)
    {
    case CT::IntegerNumber:
        apply(InputFieldInputType::Standard, 4, V::Integer);
        break;
    case CT::DecimalNumber:
        apply(InputFieldInputType::Standard, 2, V::Decimal);
        break;
    case CT::Alphanumeric:
        apply(InputFieldInputType::Standard, 1, V::Alphanumeric);
        break;
    case CT::Name:
        apply(InputFieldInputType::Standard, 0, V::Name);
        break;
    case CT::EmailAddress:
        apply(InputFieldInputType::Standard, 7, V::EmailAddress);
        break;
    case CT::Password:
        apply(InputFieldInputType::Password, 0, V::None);
        break;
    case CT::Pin:
        apply(InputFieldInputType::Password, 4, V::Integer);
        break;
    default:
        break;
    }
}

// Called after one setting has been changed by hand, so that the content type no longer claims a
// preset that does not match. The test stops a field that is already Custom from being set again.
void InputField::SetToCustom()
{
    if (m_ContentType != InputFieldContentType::Custom)
        set_contentType(InputFieldContentType::Custom);
}

void InputField::SetToCustomIfContentTypeIsNot(std::initializer_list<InputFieldContentType> allowed)
{
    if (m_ContentType == InputFieldContentType::Custom)
        return;
    for (InputFieldContentType type : allowed)
        if (m_ContentType == type)
            return;
    SetToCustom();
}

// Applies the built-in rules to one character about to enter the text at index. The result is the
// character, a changed case of it, or 0 to refuse it. It reads the text but does not alter it, so
// the caller does the inserting.
char16_t InputField::Validate(System::String* textObject, int32_t index, char16_t ch)
{
    using V = InputFieldCharacterValidation;
    // A disabled component filters nothing, so text assigned to it is taken as given.
    if (m_CharacterValidation == V::None || !get_enabled())
        return ch;
    const int32_t validation = static_cast<int32_t>(m_CharacterValidation);
    // A value outside the known rules, such as one from damaged data, refuses the character
    // instead of letting it through.
    if (validation < 1 || validation > 5)
        return 0;
    const std::u16string text = FieldU16(textObject);
    const int32_t length = FieldLen(text);
    const bool email = m_CharacterValidation == V::EmailAddress;
    // Email has no stand-in neighbour for an empty text.
    const bool hasNeighbours = length > 0 || !email;
    // The index is clamped because characters are often appended at the very end. For "jo" and
    // index 2, clamping gives 1, so the neighbour is 'o'. An empty text counts as preceded by a
    // space, which is how the first letter of a name becomes a capital.
    const char16_t previous = length > 0 ? text[static_cast<size_t>(std::clamp(index, 0, length - 1))] : u' ';
    const char16_t next = length > 0 ? text[static_cast<size_t>(std::clamp(index + 1, 0, length - 1))] : u'\n';

    if (m_CharacterValidation == V::Integer || m_CharacterValidation == V::Decimal)
    {
        // Nothing may be put in front of a leading minus: with "-5" and index 0 even a digit is
        // refused, as "1-5" would not be a number.
        if (index == 0 && length > 0 && text[0] == u'-')
            return 0;
        if (ch >= u'0' && ch <= u'9')
            return ch;
        // A minus is also accepted while either end of the selection is at 0, because typing over
        // such a selection puts it at the front.
        if (ch == u'-')
            return index == 0 || get_anchorInternal() == 0 || get_caretInternal() == 0 ? ch : 0;
        if (ch == u'.' && m_CharacterValidation == V::Decimal && !FieldContains(text, kDecimalSeparator))
            return ch;
        return 0;
    }
    if (m_CharacterValidation == V::Alphanumeric)
    {
        if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
            return ch;
        return 0;
    }
    if (m_CharacterValidation == V::Name)
    {
        if (FieldIsLetter(ch))
        {
            // Letters are corrected rather than refused: a lower-case letter after a space is
            // raised, and an upper-case one inside a word is lowered. Typing "mary ann" therefore
            // gives "Mary Ann".
            if (FieldIsLower(ch) && previous == u' ')
                return FieldToUpper(ch);
            if (FieldIsUpper(ch) && previous != u' ' && previous != u'\'')
                return FieldToLower(ch);
            return ch;
        }
        if (ch == u'\'')
        {
            // An apostrophe needs a letter before it, may not touch another one, and is refused
            // once the text contains one.
            if (previous != u' ' && previous != u'\'' && next != u'\'' && !FieldContains(text, kNameApostrophe))
                return ch;
            return 0;
        }
        if (ch == u' ')
        {
            // A space may not begin the text or stand next to another space or an apostrophe. An
            // empty text counts as ending in a space, which rules out a leading one.
            if (previous != u' ' && previous != u'\'' && next != u' ' && next != u'\'')
                return ch;
            return 0;
        }
        return 0;
    }
    // E-mail address.
    if ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9'))
        return ch;
    // One at sign at most: the search covers the whole text, so its position does not matter.
    if (ch == u'@' && text.find(u'@') == std::u16string::npos)
        return ch;
    if (std::u16string_view(kEmailSpecials).find(ch) != std::u16string_view::npos)
        return ch;
    if (ch == u'.')
    {
        // Two dots may not stand side by side: with "a." in the field, another dot at the end is
        // refused.
        if (hasNeighbours && length > 0 && (previous == u'.' || next == u'.'))
            return 0;
        return ch;
    }
    return 0;
}

// Keeps an index between 0 and the text length, both included, since a caret may stand after the
// last character. A null text leaves 0 as the one valid position.
void InputField::ClampIndex(int32_t& index)
{
    index = std::clamp(index, 0, m_Text == nullptr ? 0 : m_Text->Length());
}

void InputField::SendValueChanged()
{
    if (m_OnValueChanged != nullptr)
        m_OnValueChanged->Invoke(m_Text);
}

void InputField::SendEndEdit()
{
    if (m_OnEndEdit != nullptr)
        m_OnEndEdit->Invoke(m_Text);
}

// The event goes first, so text changed by a handler is already in place when the label is laid
// out.
void InputField::SendValueChangedAndUpdateLabel()
{
    SendValueChanged();
    UpdateLabel();
}

// ---------------------------------------------------------------- selection

int32_t InputField::CompositionLength()
{
    System::String* composition = Input::get_compositionString();
    return composition == nullptr ? 0 : composition->Length();
}

// Stores first and clamps after, so callers may pass targets that run past either end, such as the
// caret minus one at position 0.
void InputField::set_anchorInternal(int32_t value)
{
    m_SelectionAnchor = value;
    ClampIndex(m_SelectionAnchor);
}

void InputField::set_caretInternal(int32_t value)
{
    m_CaretIndex = value;
    ClampIndex(m_CaretIndex);
}

void InputField::set_caretPosition(int32_t value)
{
    set_selectionAnchorPosition(value);
    set_selectionFocusPosition(value);
}

void InputField::set_selectionAnchorPosition(int32_t value)
{
    // While an input method is composing, positions set from outside are ignored, because the
    // composition is shown at the anchor and would move with it. The editing code uses the
    // internal setters, which have no such test.
    if (CompositionLength() != 0)
        return;
    set_anchorInternal(value);
}

void InputField::set_selectionFocusPosition(int32_t value)
{
    if (CompositionLength() != 0)
        return;
    set_caretInternal(value);
}

System::String* InputField::get_clipboard()
{
    return GUIUtility::get_systemCopyBuffer();
}

void InputField::set_clipboard(System::String* value)
{
    GUIUtility::set_systemCopyBuffer(value);
}

// ---------------------------------------------------------------- editing

bool InputField::InPlaceEditing()
{
    // Keys and paste edit the text directly only where there is no on-screen keyboard. Where there
    // is one, its text is the source and UpdateFrame copies it in.
    return !TouchScreenKeyboard::get_isSupported();
}

bool InputField::CtrlHeld(int32_t modifiers)
{
    // Tests bit 8 on the platforms accepted by the helper and bit 2 on the others.
    return FieldIsPlatformWithCommandKey(Application::get_platform()) ? (modifiers & 8) != 0 : (modifiers & 2) != 0;
}

void InputField::CopyToClipboard()
{
    // A password is not put on the clipboard; the clipboard is emptied instead, so copying in a
    // password field also discards what was there before.
    set_clipboard(m_InputType == InputFieldInputType::Password ? System::String::Empty() : GetSelectedString());
}

// Maps one key-down event to an edit or a caret move. Finish tells SelectionUpdated to end
// editing. A shortcut letter without its modifier leaves the switch and goes on to the character
// code at the end, where it is typed as text.
EditResult InputField::KeyPressed(Event* event)
{
    const int32_t modifiers = static_cast<int32_t>(aot::Checked(event)->get_modifiers());
    const bool ctrl = CtrlHeld(modifiers);
    const bool shift = (modifiers & 1) != 0;
    // Clipboard and select-all shortcuts need the shortcut modifier alone: adding shift or the bit
    // 4 modifier turns the key back into ordinary input.
    const bool ctrlOnly = ctrl && !shift && (modifiers & 4) == 0;
    switch (static_cast<int32_t>(event->get_keyCode()))
    {
    case 8:
        Backspace();
        return EditResult::Continue;
    case 127:
        ForwardDelete();
        return EditResult::Continue;
    case 278:
        MoveTextStart(shift);
        return EditResult::Continue;
    case 279:
        MoveTextEnd(shift);
        return EditResult::Continue;
    case 97:
        if (ctrlOnly)
        {
            SelectAll();
            return EditResult::Continue;
        }
        break;
    case 99:
        if (ctrlOnly)
        {
            CopyToClipboard();
            return EditResult::Continue;
        }
        break;
    case 118:
        if (ctrlOnly)
        {
            Append(get_clipboard());
            return EditResult::Continue;
        }
        break;
    case 120:
        if (ctrlOnly)
        {
            CopyToClipboard();
            // Copying must come before deleting, since the copy reads the selection.
            // DeleteSelection raises no event itself, so the cut raises it here.
            DeleteSelection();
            SendValueChanged();
            UpdateLabel();
            return EditResult::Continue;
        }
        break;
    case 276:
        MoveLeft(shift, ctrl);
        return EditResult::Continue;
    case 275:
        MoveRight(shift, ctrl);
        return EditResult::Continue;
    case 273:
        MoveUp(shift, true);
        return EditResult::Continue;
    case 274:
        MoveDown(shift, true);
        return EditResult::Continue;
    case 13:
    case 271:
        // Where a newline is allowed as text, the key falls through and is inserted below. In the
        // other line types it ends editing.
        if (m_LineType != InputFieldLineType::MultiLineNewline)
            return EditResult::Finish;
        break;
    case 27:
        // Must be set before editing ends: DeactivateInputField reads the flag to decide whether
        // to put back the text from before the edit.
        m_WasCanceled = true;
        return EditResult::Finish;
    default:
        break;
    }
    char16_t c = event->get_character();
    // A single-line field swallows tabs and line ends here, before the insertion code can see
    // them.
    if (!get_multiLine() && (c == u'\t' || c == u'\n' || c == u'\r' || c == 3))
        return EditResult::Continue;
    // Carriage return and character 3 are both stored as a newline, so the text holds one form of
    // line end.
    if (c == u'\r' || c == 3)
        c = u'\n';
    if (IsValidChar(c))
        Append(c);
    // During composition a key event may bring no character while the composed text has changed,
    // and the label has to be laid out again to show it.
    if (c == 0 && CompositionLength() > 0)
        UpdateLabel();
    return EditResult::Continue;
}

// Drains the queue of input events while the field has focus. The label is refreshed once after
// the loop and not for each key, which is why moves such as MoveLeft do not refresh it themselves.
void InputField::SelectionUpdated(UiEventArgs* eventData)
{
    if (!m_HasFocus)
        return;
    bool consumed = false;
    // Made on first use: a GUI event holds a native record.
    if (m_EventBuffer == nullptr)
        m_EventBuffer = aot::New<Event>();
    // The same event object is refilled for each queued event, so nothing may hold on to it past
    // one pass.
    while (Event::PopEvent(m_EventBuffer))
    {
        if (m_EventBuffer->get_rawType() == EventType::KeyDown)
        {
            consumed = true;
            if (KeyPressed(m_EventBuffer) == EditResult::Finish)
            {
                // Editing has ended, so the loop stops and later events stay in the queue.
                DeactivateInputField();
                break;
            }
        }
        const EventType type = m_EventBuffer->get_type();
        if ((type == EventType::ValidateCommand || type == EventType::ExecuteCommand))
        {
            System::String* command = m_EventBuffer->get_commandName();
            if (command != nullptr && command->EqualsUTF8(kSelectAllCommand))
            {
                SelectAll();
                consumed = true;
            }
        }
    }
    // Refreshes even after deactivation, so restored or committed text is what the label shows.
    if (consumed)
        UpdateLabel();
    aot::Checked(eventData)->Consume();
}

// Takes pasted text one character at a time, so each passes the same validation and limit as a
// typed one. Each accepted character also raises its own value-changed event. A null clipboard
// string counts as empty.
void InputField::Append(System::String* input)
{
    if (m_ReadOnly || !InPlaceEditing())
        return;
    for (char16_t c : FieldU16(input))
        if (c >= u' ' || c == u'\t' || c == u'\n' || c == u'\r')
            Append(c);
}

void InputField::Append(char16_t input)
{
    if (m_ReadOnly || !InPlaceEditing())
        return;
    // The callback takes the place of the built-in rules and sees the text as it is before a
    // selection is replaced.
    if (m_OnValidateInput != nullptr)
        input = m_OnValidateInput->Invoke(m_Text, get_anchorInternal(), input);
    else if (m_CharacterValidation != InputFieldCharacterValidation::None)
        input = Validate(m_Text, get_anchorInternal(), input);
    if (input == 0)
        return;
    Insert(input);
}

// Replaces the selection, or inserts at the anchor, then leaves anchor and caret together after
// the new character.
void InputField::Insert(char16_t c)
{
    if (m_ReadOnly)
        return;
    // Deleting comes before the limit test because it frees room. With a limit of 5, "abcde" and
    // "bc" selected, typing 'x' first leaves "ade" and then gives "axde".
    DeleteSelection();
    if (m_CharacterLimit > 0 && m_Text->Length() >= m_CharacterLimit)
        return;
    std::u16string text = Text16();
    const size_t at = static_cast<size_t>(std::clamp(m_SelectionAnchor, 0, FieldLen(text)));
    text.insert(at, 1, c);
    SetText16(text);
    const int32_t next = get_anchorInternal() + 1;
    set_anchorInternal(next);
    set_caretInternal(next);
    SendValueChanged();
}

// Removes the characters between anchor and caret, whichever comes first, and joins both at the
// lower index. It neither raises the event nor refreshes the label; the callers do that once their
// whole edit is finished.
void InputField::DeleteSelection()
{
    if (m_ReadOnly || !get_hasTextSelection())
        return;
    std::u16string text = Text16();
    const int32_t length = FieldLen(text);
    const int32_t anchor = std::clamp(get_anchorInternal(), 0, length);
    const int32_t caret = std::clamp(get_caretInternal(), 0, length);
    if (anchor < caret)
    {
        SetText16(text.substr(0, static_cast<size_t>(anchor)) + text.substr(static_cast<size_t>(caret)));
        // Only the higher of the two indices is moved, as the lower already stands at the join.
        // With anchor 1 and caret 3 in "abcde", the text becomes "ade" and the caret moves to 1.
        set_caretInternal(anchor);
    }
    else
    {
        SetText16(text.substr(0, static_cast<size_t>(caret)) + text.substr(static_cast<size_t>(anchor)));
        set_anchorInternal(caret);
    }
}

// Deletes the selection if there is one, else the character before the anchor.
void InputField::Backspace()
{
    if (m_ReadOnly)
        return;
    if (get_hasTextSelection())
    {
        DeleteSelection();
    }
    else
    {
        const int32_t anchor = get_anchorInternal();
        // At the start of the text there is nothing to delete, and returning here keeps the
        // value-changed event from firing without a change.
        if (anchor <= 0 || anchor > m_Text->Length())
            return;
        std::u16string text = Text16();
        text.erase(static_cast<size_t>(anchor - 1), 1);
        SetText16(text);
        set_anchorInternal(anchor - 1);
        set_caretInternal(anchor - 1);
    }
    SendValueChangedAndUpdateLabel();
}

// Deletes the selection, else the character at the anchor. The indices stay put, because the
// following text moves up to them.
void InputField::ForwardDelete()
{
    if (m_ReadOnly)
        return;
    if (get_hasTextSelection())
    {
        DeleteSelection();
    }
    else
    {
        const int32_t anchor = get_anchorInternal();
        if (anchor < 0 || anchor >= m_Text->Length())
            return;
        std::u16string text = Text16();
        text.erase(static_cast<size_t>(anchor), 1);
        SetText16(text);
    }
    SendValueChangedAndUpdateLabel();
}

System::String* InputField::GetSelectedString()
{
    if (!get_hasTextSelection())
        return System::String::Empty();
    const std::u16string text = Text16();
    const int32_t length = FieldLen(text);
    // The anchor may lie after the caret, as SelectAll leaves it, so the ends are sorted before
    // cutting. Clamping protects substr, which throws when its start is past the end.
    const int32_t start = std::clamp(std::min(get_anchorInternal(), get_caretInternal()), 0, length);
    const int32_t end = std::clamp(std::max(get_anchorInternal(), get_caretInternal()), 0, length);
    return FieldStr(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

// The caret goes to the start and the anchor to the end, not the other way round. UpdateLabel
// scrolls to the caret, so a long text is shown from its beginning when selected whole.
void InputField::SelectAll()
{
    set_anchorInternal(m_Text->Length());
    set_caretInternal(0);
}

void InputField::MoveTextStart(bool shift)
{
    // With shift the anchor stays where it is and the selection stretches to the start; without it
    // both ends move together.
    if (shift)
    {
        set_caretInternal(0);
    }
    else
    {
        set_anchorInternal(0);
        set_caretInternal(get_anchorInternal());
    }
    UpdateLabel();
}

void InputField::MoveTextEnd(bool shift)
{
    const int32_t length = m_Text->Length();
    if (shift)
    {
        set_caretInternal(length);
    }
    else
    {
        set_anchorInternal(length);
        set_caretInternal(get_anchorInternal());
    }
    UpdateLabel();
}

// Without shift, a selection collapses to its left end and the key press is used up by that.
// Otherwise the caret moves one character or one word, and shift leaves the anchor behind to form
// a selection.
void InputField::MoveLeft(bool shift, bool ctrl)
{
    if (get_hasTextSelection() && !shift)
    {
        const int32_t start = std::min(get_anchorInternal(), get_caretInternal());
        set_anchorInternal(start);
        set_caretInternal(start);
        return;
    }
    // May be -1 at the start of the text; the setters clamp it to 0.
    const int32_t target = ctrl ? FindPrevWordStart() : get_caretInternal() - 1;
    if (!shift)
        set_anchorInternal(target);
    set_caretInternal(target);
}

// Mirrors MoveLeft: a selection collapses to its right end, and a target past the text is clamped
// by the setters.
void InputField::MoveRight(bool shift, bool ctrl)
{
    if (get_hasTextSelection() && !shift)
    {
        const int32_t end = std::max(get_anchorInternal(), get_caretInternal());
        set_anchorInternal(end);
        set_caretInternal(end);
        return;
    }
    const int32_t target = ctrl ? FindNextWordStart() : get_caretInternal() + 1;
    if (!shift)
        set_anchorInternal(target);
    set_caretInternal(target);
}

// Moves one line up, or to the start of the text in a single-line field. Unlike MoveLeft,
// collapsing a selection does not end the move: it goes on from the selection's start.
void InputField::MoveUp(bool shift, bool goToFirstChar)
{
    if (get_hasTextSelection() && !shift)
    {
        const int32_t start = std::min(get_anchorInternal(), get_caretInternal());
        set_anchorInternal(start);
        set_caretInternal(start);
    }
    const int32_t target = get_multiLine() ? LineUpCharacterPosition(get_caretInternal(), goToFirstChar) : 0;
    if (!shift)
        set_anchorInternal(target);
    set_caretInternal(target);
}

void InputField::MoveDown(bool shift, bool goToLastChar)
{
    if (get_hasTextSelection() && !shift)
    {
        const int32_t end = std::max(get_anchorInternal(), get_caretInternal());
        set_anchorInternal(end);
        set_caretInternal(end);
    }
    // Line positions come from the cached generator, so they reflect the layout made by the last
    // UpdateLabel, not edits made since then.
    const int32_t target = get_multiLine() ? LineDownCharacterPosition(get_caretInternal(), goToLastChar) : m_Text->Length();
    if (!shift)
        set_anchorInternal(target);
    set_caretInternal(target);
}

// Finds the position just after the next separator. In a text of length 5 with a separator at
// index 2, a caret at 0 goes to 3, and a caret at 3 goes to 5, the end.
int32_t InputField::FindNextWordStart()
{
    const std::u16string text = Text16();
    const int32_t length = FieldLen(text);
    if (get_caretInternal() + 1 >= length)
        return length;
    // The length is given explicitly, so six separators are searched whatever follows them in
    // memory.
    const std::u16string_view separators(kWordSeparators, 6);
    for (int32_t i = get_caretInternal() + 1; i < length; ++i)
        if (separators.find(text[static_cast<size_t>(i)]) != std::u16string_view::npos)
            return i + 1;
    return length;
}

// Looks back for a separator and stops just after it. The search begins two before the caret so
// that a separator directly to its left is skipped. With length 5 and a separator at 2, a caret at
// 5 goes to 3, and from 3 it goes to 0.
int32_t InputField::FindPrevWordStart()
{
    const std::u16string text = Text16();
    const int32_t from = std::min(get_caretInternal() - 2, FieldLen(text) - 1);
    if (get_caretInternal() - 2 < 0)
        return 0;
    const std::u16string_view separators(kWordSeparators, 6);
    for (int32_t i = from; i >= 0; --i)
        if (separators.find(text[static_cast<size_t>(i)]) != std::u16string_view::npos)
            return i + 1;
    return 0;
}

// Keeps characters the font cannot draw out of the text. Tab and newline are let through before
// the font is asked, and without a live font other characters are refused.
bool InputField::IsValidChar(char16_t c)
{
    if (c == 127)
        return false;
    if (c == u'\t' || c == u'\n')
        return true;
    if (!Alive(m_TextComponent) || !Alive(m_TextComponent->get_font()))
        return false;
    return m_TextComponent->get_font()->HasCharacter(c);
}

// ---------------------------------------------------------------- generator queries

TextGenerator* InputField::get_cachedInputTextGenerator()
{
    if (m_InputTextGenerator == nullptr)
        m_InputTextGenerator = aot::New<TextGenerator>();
    return m_InputTextGenerator;
}

int32_t InputField::DetermineCharacterLine(int32_t index, TextGenerator* generator)
{
    List<UILineInfo>* lines = FieldLinesOf(generator);
    const int32_t count = lines->get_Count();
    for (int32_t i = 0; i < count - 1; ++i)
        if (lines->get_Item(i + 1).startCharIdx > index)
            return i;
    return std::max(0, count - 1);
}

int32_t InputField::GetLineStartPosition(TextGenerator* generator, int32_t line)
{
    List<UILineInfo>* lines = FieldLinesOf(generator);
    if (lines->get_Count() == 0)
        return 0;
    return lines->get_Item(std::clamp(line, 0, lines->get_Count() - 1)).startCharIdx;
}

int32_t InputField::GetLineEndPosition(TextGenerator* generator, int32_t line)
{
    line = std::max(line, 0);
    List<UILineInfo>* lines = FieldLinesOf(generator);
    if (line + 1 < lines->get_Count())
        return lines->get_Item(line + 1).startCharIdx - 1;
    return generator->get_characterCountVisible();
}

// Finds the caret position one line up that keeps the horizontal place. It takes the first
// character of the line above whose left edge is at or beyond the present one, or that line's end
// if the line is shorter.
int32_t InputField::LineUpCharacterPosition(int32_t index, bool goToFirstChar)
{
    TextGenerator* generator = get_cachedInputTextGenerator();
    List<UICharInfo>* chars = FieldCharsOf(generator);
    // Guards the list accesses below when the index lies beyond the laid-out characters, for
    // instance because the layout is older than the text.
    if (index > generator->get_characterCountVisible() || index >= chars->get_Count() || FieldLinesOf(generator)->get_Count() == 0)
        return 0;
    const float x = chars->get_Item(index).cursorPos.x;
    const int32_t line = DetermineCharacterLine(index, generator);
    // On the first line there is nothing above: the caret jumps to the start or stays, as the
    // caller asks.
    if (line <= 0)
        return goToFirstChar ? 0 : index;
    const int32_t end = FieldLinesOf(generator)->get_Item(line).startCharIdx - 1;
    for (int32_t i = FieldLinesOf(generator)->get_Item(line - 1).startCharIdx; i < end && i < chars->get_Count(); ++i)
        if (chars->get_Item(i).cursorPos.x >= x)
            return i;
    return std::max(0, end);
}

// The counterpart for one line down. An index at or past the visible end, and a move from the last
// line when asked, both give the end of the text.
int32_t InputField::LineDownCharacterPosition(int32_t index, bool goToLastChar)
{
    TextGenerator* generator = get_cachedInputTextGenerator();
    List<UICharInfo>* chars = FieldCharsOf(generator);
    if (index >= generator->get_characterCountVisible() || index >= chars->get_Count() || FieldLinesOf(generator)->get_Count() == 0)
        return m_Text->Length();
    const float x = chars->get_Item(index).cursorPos.x;
    const int32_t line = DetermineCharacterLine(index, generator);
    if (line + 1 >= FieldLinesOf(generator)->get_Count())
        return goToLastChar ? m_Text->Length() : index;
    const int32_t end = GetLineEndPosition(generator, line + 1);
    for (int32_t i = FieldLinesOf(generator)->get_Item(line + 1).startCharIdx; i < end && i < chars->get_Count(); ++i)
        if (chars->get_Item(i).cursorPos.x >= x)
            return i;
    return end;
}

// ---------------------------------------------------------------- display

void InputField::MarkGeometryDirty()
{
    // Nothing is drawn here. The registry calls RunRebuildStage later, and UpdateCaretGeometry
    // runs in the stage just before rendering, so repeated calls only ask for the same rebuild.
    UiRebuildRegistry::RegisterForGraphicRebuild(this);
}

void InputField::RunRebuildStage(UiRebuildStage stage)
{
    if (stage == UiRebuildStage::LateBeforeRender)
        UpdateCaretGeometry();
}

// Brings the visible text in line with the model: adds any composition text, masks passwords,
// shows or hides the placeholder, lays out the whole text, and gives the text component the part
// that fits.
void InputField::UpdateLabel()
{
    // OnEnable registers this method as a listener for changes to the text component's vertices,
    // and setting the text below can trigger it. The flag stops it from calling itself.
    if (!Alive(m_TextComponent) || !Alive(m_TextComponent->get_font()) || m_InLabelUpdate)
        return;
    m_InLabelUpdate = true;
    std::u16string full = Text16();
    System::String* composition = Input::get_compositionString();
    if (composition != nullptr && composition->Length() > 0)
    {
        // Composition text is merged into this local copy only. It enters m_Text once the input
        // method delivers finished characters.
        const size_t at = static_cast<size_t>(std::clamp(m_SelectionAnchor, 0, FieldLen(full)));
        full = full.substr(0, at) + FieldU16(composition) + full.substr(at);
    }
    // One mask character for each real one keeps the length equal, so caret, selection and draw
    // range work on the masked text unchanged.
    std::u16string processed = m_InputType == InputFieldInputType::Password ? std::u16string(full.size(), m_AsteriskChar) : full;
    // Uses the merged text, so the placeholder goes away as soon as composition begins, before any
    // character is stored.
    if (Alive(m_Placeholder))
        m_Placeholder->set_enabled(full.empty());
    // Without focus the range is reset to the whole text, dropping the scroll position left by
    // editing, and is then trimmed to what fits below.
    if (!m_HasFocus)
    {
        m_DrawStart = 0;
        m_DrawEnd = m_Text->Length();
    }
    if (!full.empty())
    {
        Vector2 extents = m_TextComponent->get_rectTransform()->get_rect().get_size();
        TextGenerationSettings settings = m_TextComponent->BuildGenerationSettings(extents);
        // The layout has to go on past the rectangle, because scrolling needs the positions of
        // characters that are not in view yet.
        settings.generateOutOfBounds = true;
        get_cachedInputTextGenerator()->PopulateAlways(FieldStr(processed), settings);
        // Must follow the layout above, whose line and character measures it reads, and come
        // before the slice is cut.
        SetDrawRangeToContainCaret(get_caretInternal());
        // The range may be older than the text, so it is clamped to a valid, ordered pair before
        // substr uses it.
        const int32_t start = std::clamp(m_DrawStart, 0, FieldLen(processed));
        const int32_t end = std::clamp(std::min(m_DrawEnd, FieldLen(processed)), start, FieldLen(processed));
        processed = processed.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        SetCaretVisible();
    }
    m_TextComponent->set_text(FieldStr(processed));
    MarkGeometryDirty();
    m_InLabelUpdate = false;
}

// Changes m_DrawStart and m_DrawEnd as little as it can so that the caret lies inside them and the
// part between fits the rectangle. Several lines scroll by whole lines against the height; a
// single line scrolls by characters against the width.
void InputField::SetDrawRangeToContainCaret(int32_t caret)
{
    TextGenerator* generator = get_cachedInputTextGenerator();
    List<UILineInfo>* lines = FieldLinesOf(generator);
    if (lines->get_Count() <= 0)
        return;
    Rect extents = generator->get_rectExtents();
    const float width = extents.get_width();
    const float height = extents.get_height();
    const int32_t lastLine = lines->get_Count() - 1;
    auto top = [&](int32_t line) { return lines->get_Item(line).topY; };
    auto lineHeight = [&](int32_t line) { return static_cast<float>(lines->get_Item(line).height); };

    if (get_multiLine())
    {
        const int32_t caretLine = DetermineCharacterLine(caret, generator);
        int32_t startLine;
        if (caret > m_DrawEnd)
        {
            m_DrawEnd = GetLineEndPosition(generator, caretLine);
            const float bottom = top(caretLine) - lineHeight(caretLine);
            startLine = caretLine;
            while (startLine > 0 && top(startLine - 1) - bottom <= height)
                --startLine;
        }
        else
        {
            // A caret above the view pulls the start up to its line. A caret already in view
            // leaves the start alone, so the text does not jump.
            if (caret < m_DrawStart)
                m_DrawStart = GetLineStartPosition(generator, caretLine);
            startLine = DetermineCharacterLine(m_DrawStart, generator);
            int32_t endLine = startLine;
            const float startTop = top(startLine);
            float bottom = top(startLine) - lineHeight(startLine);
            // Extends the view downwards while the next line's bottom still fits. Heights are
            // measured upwards, so lower lines have smaller values.
            while (endLine < lastLine)
            {
                const float nextBottom = top(endLine + 1) - lineHeight(endLine + 1);
                if (startTop - nextBottom > height)
                    break;
                ++endLine;
                bottom = nextBottom;
            }
            m_DrawEnd = GetLineEndPosition(generator, endLine);
            // If the text ran out before the height did, the space left is filled with earlier
            // lines.
            while (startLine > 0 && top(startLine - 1) - bottom <= height)
                --startLine;
        }
        m_DrawStart = GetLineStartPosition(generator, startLine);
        return;
    }

    List<UICharInfo>* chars = FieldCharsOf(generator);
    const int32_t visible = std::min(generator->get_characterCountVisible(), chars->get_Count());
    // Deleting may have left the old end past the text, and the comparisons with the caret below
    // need a real position.
    if (m_DrawEnd > visible)
        m_DrawEnd = visible;
    float sum = 0.0f;
    // The second condition covers a scrolled view with the caret at its right edge: the start is
    // worked out again, so deleting at the end brings earlier characters back into view.
    if (caret > m_DrawEnd || (caret == m_DrawEnd && m_DrawStart > 0))
    {
        m_DrawEnd = std::min(caret, visible);
        // Walks left from the caret, adding widths. With width 50, characters 10 wide and the
        // caret at 8, it takes 7 down to 3 and stops at 2, where the sum would be 60.
        for (m_DrawStart = m_DrawEnd - 1; m_DrawStart >= 0; --m_DrawStart)
        {
            const float w = chars->get_Item(m_DrawStart).charWidth;
            if (sum + w > width)
                break;
            sum += w;
        }
        // Both ways out of the loop leave the start one too low: on the character that did not
        // fit, or at -1. In the example it goes from 2 to 3.
        ++m_DrawStart;
    }
    else
    {
        if (caret < m_DrawStart)
            m_DrawStart = std::max(0, caret);
        // The end is dropped back to the start and built up again below, because the widths may
        // have changed since the last call.
        m_DrawEnd = m_DrawStart;
    }
    // Fills the remaining width to the right. The sum carries on from the walk above, or starts at
    // zero when only the start was set.
    while (m_DrawEnd < visible)
    {
        sum += chars->get_Item(m_DrawEnd).charWidth;
        if (sum > width)
            break;
        ++m_DrawEnd;
    }
}

// Restarts the blink with the caret showing, so it stays visible while the user types or moves it.
void InputField::SetCaretVisible()
{
    if (!m_HasFocus)
        return;
    m_CaretVisible = true;
    m_BlinkStartTime = Time::get_unscaledTime();
    SetCaretActive();
}

void InputField::SetCaretActive()
{
    if (!m_HasFocus)
        return;
    if (m_CaretBlinkRate > 0.0f)
    {
        // The stored routine marks a running blink, so repeated calls do not start a second
        // coroutine beside it.
        if (m_BlinkRoutine == nullptr)
        {
            m_BlinkRoutine = CaretBlink();
            StartCoroutine(m_BlinkRoutine);
        }
    }
    else
    {
        // A rate of zero means a steady caret and no coroutine.
        m_CaretVisible = true;
    }
}

// Toggles m_CaretVisible once per half period until focus is lost or the rate falls to zero. Each
// yield waits for the next frame.
aot::Enumerator InputField::CaretBlink()
{
    m_CaretVisible = true;
    co_yield nullptr;
    while (m_HasFocus && m_CaretBlinkRate > 0.0f)
    {
        const float period = 1.0f / m_CaretBlinkRate;
        // The phase is measured from m_BlinkStartTime, in unscaled time, so the caret blinks even
        // while the game's time is stopped. At rate 0.85 the period is about 1.18 seconds, and the
        // caret is shown for the first 0.59.
        const bool visible = std::fmod(Time::get_unscaledTime() - m_BlinkStartTime, period) < period / 2.0f;
        if (visible != m_CaretVisible)
        {
            m_CaretVisible = visible;
            // With a selection the caret itself is not drawn, so a redraw on each blink would be
            // wasted.
            if (!get_hasTextSelection())
                MarkGeometryDirty();
        }
        co_yield nullptr;
    }
    // Cleared on the way out, so that SetCaretActive can start a new blink later.
    m_BlinkRoutine = nullptr;
}

// Builds the mesh for caret or selection and gives it to a helper object that is created on first
// use. Without focus the mesh comes out empty, which is how an old caret disappears.
void InputField::UpdateCaretGeometry()
{
    if (!get_shouldHideMobileInput())
        return;
    if (!Alive(m_CaretRenderer) && Alive(m_TextComponent))
    {
        auto* caret = aot::New<GameObject>(System::String::Concat(get_gameObject()->get_name(), AOT_STRING(kCaretSuffix)));
        caret->set_hideFlags(static_cast<HideFlags>(52));
        // The helper shares the text's parent so that the text's local transform can be copied to
        // it unchanged, and it is put first among the siblings so that the selection is drawn
        // behind the text.
        caret->get_transform()->SetParent(m_TextComponent->get_transform()->get_parent());
        caret->get_transform()->SetAsFirstSibling();
        caret->set_layer(get_gameObject()->get_layer());
        m_CaretRectTransform = caret->AddComponent<RectTransform>();
        m_CaretRenderer = caret->AddComponent<CanvasRenderer>();
        // A plain white texture leaves the vertex colours as the only source of colour.
        m_CaretRenderer->SetMaterial(UiGraphic::GetSharedDefaultMaterial(), Texture2D::get_whiteTexture());
        // Without this a layout group on the parent would treat the helper as one more item and
        // make room for it.
        caret->AddComponent<LayoutElement>()->set_excludedFromLayout(true);
        SyncCaretTransform();
    }
    if (!Alive(m_CaretRenderer))
        return;
    // The second test catches a mesh whose native side was destroyed while the managed reference
    // remained.
    if (m_CaretMesh == nullptr || !Alive(m_CaretMesh))
        m_CaretMesh = aot::New<Mesh>();
    FillCaretMesh(m_CaretMesh);
    m_CaretRenderer->SetMesh(m_CaretMesh);
}

// Gives the caret object the text's own transform, since the caret's vertices are in the text's
// local coordinates. Writes are skipped when nothing differs, so an unchanged transform is not
// touched on each frame.
void InputField::SyncCaretTransform()
{
    if (!Alive(m_TextComponent) || !Alive(m_CaretRectTransform))
        return;
    RectTransform* from = m_TextComponent->get_rectTransform();
    RectTransform* to = m_CaretRectTransform;
    if (FieldSameVector(from->get_localPosition(), to->get_localPosition()) && FieldSameRotation(from->get_localRotation(), to->get_localRotation()) &&
        FieldSameVector(from->get_localScale(), to->get_localScale()) && FieldSameVector(from->get_anchorMin(), to->get_anchorMin()) &&
        FieldSameVector(from->get_anchorMax(), to->get_anchorMax()) && FieldSameVector(from->get_anchoredPosition(), to->get_anchoredPosition()) &&
        FieldSameVector(from->get_sizeDelta(), to->get_sizeDelta()) && FieldSameVector(from->get_pivot(), to->get_pivot()))
        return;
    to->set_localPosition(from->get_localPosition());
    to->set_localRotation(from->get_localRotation());
    to->set_localScale(from->get_localScale());
    to->set_anchorMin(from->get_anchorMin());
    to->set_anchorMax(from->get_anchorMax());
    to->set_anchoredPosition(from->get_anchoredPosition());
    to->set_sizeDelta(from->get_sizeDelta());
    to->set_pivot(from->get_pivot());
}

// Fills the mesh with a caret, a selection, or nothing without focus. The vertex helper is
// disposed on both the normal and the throwing path.
void InputField::FillCaretMesh(Mesh* mesh)
{
    auto* vh = aot::New<VertexHelper>();
    try
    {
        if (m_HasFocus && Alive(m_TextComponent))
        {
            Rect rect = m_TextComponent->get_rectTransform()->get_rect();
            Vector2 size = rect.get_size();
            Vector2 pivot = Text::AnchorPivot(m_TextComponent->get_alignment());
            Vector2 reference(Mathf::Lerp(rect.get_xMin(), rect.get_xMax(), pivot.x), Mathf::Lerp(rect.get_yMin(), rect.get_yMax(), pivot.y));
            // Pixel alignment may shift the text slightly, so the same shift is found from the
            // alignment's reference point and applied to the caret.
            Vector2 adjusted = m_TextComponent->PixelAdjustPoint(reference);
            Vector2 offset(adjusted.x - reference.x + size.x * pivot.x, adjusted.y - reference.y + size.y * pivot.y);
            // Keeps only the part of the offset that is off the whole-unit grid, between -0.5 and
            // just under 0.5. With a width of 101, a centre pivot and no adjustment, 50.5 less 51
            // gives -0.5.
            offset.x -= std::floor(offset.x + 0.5f);
            offset.y -= std::floor(offset.y + 0.5f);
            if (!get_hasTextSelection())
                GenerateCaret(vh, offset);
            else
                GenerateSelection(vh, offset);
        }
        vh->WriteToMesh(mesh);
    }
    catch (...)
    {
        vh->Dispose();
        throw;
    }
    vh->Dispose();
}

// Makes the four vertices once and keeps them for reuse. Position and colour are filled in for
// each caret drawn, so only the unchanging values are set here.
void InputField::CreateCaretVertices()
{
    if (m_CaretVertices != nullptr)
        return;
    m_CaretVertices = aot::Array<UIVertex>::New(4);
    for (int32_t i = 0; i < 4; ++i)
    {
        UIVertex v = UIVertex::simpleVert;
        v.uv0 = Vector2(0.0f, 0.0f);
        (*m_CaretVertices)[i] = v;
    }
}

// Draws the caret as one upright quad at the anchor, using the line's top and height from the text
// component's layout.
void InputField::GenerateCaret(VertexHelper* vh, Vector2 offset)
{
    if (!m_CaretVisible)
        return;
    CreateCaretVertices();
    const float width = static_cast<float>(m_CaretWidth);
    // That generator knows only the drawn slice, so the whole-text index is shifted by
    // m_DrawStart: anchor 8 with a start of 3 is character 5.
    const int32_t i = std::max(0, get_anchorInternal() - m_DrawStart);
    TextGenerator* generator = m_TextComponent->get_renderGenerator();
    // With no lines, DetermineCharacterLine would still return 0 and the line lookup below would
    // be out of range.
    if (generator == nullptr || generator->get_lineCount() == 0)
        return;
    List<UICharInfo>* chars = FieldCharsOf(generator);
    // The generator measures in pixels; dividing by this factor gives the local units that
    // vertices use.
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    float x = i < chars->get_Count() ? chars->get_Item(i).cursorPos.x : 0.0f;
    x /= ppu;
    // Holds the caret at the right edge when the last character ends beyond the rectangle.
    x = std::min(x, m_TextComponent->get_rectTransform()->get_rect().get_xMax());
    const int32_t line = DetermineCharacterLine(i, generator);
    const UILineInfo info = FieldLinesOf(generator)->get_Item(line);
    const float top = info.topY / ppu;
    const float h = static_cast<float>(info.height) / ppu;
    const Color32 color = Color32::op_Implicit(get_caretColor());
    // Corners run bottom left, bottom right, top right, top left.
    const Vector3 positions[4] = {Vector3(x, top - h, 0.0f), Vector3(x + width, top - h, 0.0f), Vector3(x + width, top, 0.0f), Vector3(x, top, 0.0f)};
    for (int32_t k = 0; k < 4; ++k)
    {
        UIVertex& v = (*m_CaretVertices)[k];
        v.color = color;
        v.position = positions[k];
        if (offset.x != 0.0f || offset.y != 0.0f)
        {
            v.position.x += offset.x;
            v.position.y += offset.y;
        }
    }
    vh->AddQuad(m_CaretVertices);
    Input::set_compositionCursorPos(Vector2(x, static_cast<float>(Screen::get_height()) - top));
}

// Draws one quad for each line the selection touches. Both ends are shifted to the drawn slice
// first; an end scrolled out to the left becomes 0, and if nothing is left to show no quad is
// made.
void InputField::GenerateSelection(VertexHelper* vh, Vector2 offset)
{
    const int32_t a = std::max(0, get_anchorInternal() - m_DrawStart);
    const int32_t b = std::max(0, get_caretInternal() - m_DrawStart);
    int32_t start = std::min(a, b);
    const int32_t end = std::max(a, b);
    if (start == end)
        return;
    // The end is exclusive, so the last highlighted character is the one before it.
    const int32_t last = end - 1;
    TextGenerator* generator = m_TextComponent->get_renderGenerator();
    if (generator == nullptr || generator->get_lineCount() == 0)
        return;
    List<UICharInfo>* chars = FieldCharsOf(generator);
    List<UILineInfo>* lines = FieldLinesOf(generator);
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    Rect rect = m_TextComponent->get_rectTransform()->get_rect();
    int32_t line = DetermineCharacterLine(start, generator);
    int32_t lineEnd = GetLineEndPosition(generator, line);
    UIVertex v = UIVertex::simpleVert;
    v.uv0 = Vector2(0.0f, 0.0f);
    v.color = Color32::op_Implicit(m_SelectionColor);
    for (int32_t c = start; c <= last && c < generator->get_characterCount() && c < chars->get_Count(); ++c)
    {
        // A quad is emitted at a line's end or at the last character. With lines starting at 0, 5
        // and 9, selecting 3 up to 12 gives quads for 3 to 4, 5 to 8 and 9 to 11.
        if (c != lineEnd && c != last)
            continue;
        const UICharInfo first = chars->get_Item(start);
        const UICharInfo endChar = chars->get_Item(c);
        const UILineInfo info = lines->get_Item(std::clamp(line, 0, lines->get_Count() - 1));
        const float left = first.cursorPos.x / ppu;
        const float top = info.topY / ppu;
        float right = (endChar.cursorPos.x + endChar.charWidth) / ppu;
        const float bottom = top - static_cast<float>(info.height) / ppu;
        // A right edge outside the rectangle, as a line-end character can have, is replaced by the
        // rectangle's own edge.
        if (right > rect.get_xMax() || right < rect.get_xMin())
            right = rect.get_xMax();
        // Taken before the corners are added, so the two triangles refer to this quad and not to
        // an earlier one.
        const int32_t n = vh->get_vertexCount();
        const Vector3 corners[4] = {Vector3(left, bottom, 0.0f), Vector3(right, bottom, 0.0f), Vector3(right, top, 0.0f), Vector3(left, top, 0.0f)};
        for (const Vector3& corner : corners)
        {
            v.position = Vector3(corner.x + offset.x, corner.y + offset.y, 0.0f);
            vh->AddVertex(v);
        }
        vh->AddTriangleIndices(n, n + 1, n + 2);
        vh->AddTriangleIndices(n + 2, n + 3, n);
        // The next quad starts on the following line, and its end has to be looked up again.
        start = c + 1;
        ++line;
        lineEnd = GetLineEndPosition(generator, line);
    }
}

// Finds the line at a point's height. The result can be -1 above the first line or the line count
// below the last, which lets the caller tell those cases from a real line.
int32_t InputField::GetUnclampedCharacterLineFromPosition(Vector2 point, TextGenerator* generator)
{
    if (!get_multiLine())
        return 0;
    List<UILineInfo>* lines = FieldLinesOf(generator);
    const float y = point.y * m_TextComponent->get_pixelsPerUnit();
    float lastBottom = 0.0f;
    for (int32_t i = 0; i < lines->get_Count(); ++i)
    {
        const UILineInfo info = lines->get_Item(i);
        const float top = info.topY;
        // The point is in the gap above this line and goes to the nearer of the two. If the line
        // above ends at -20 and this one starts at -24, the middle is -22: a height of -21 picks
        // the line above, -23 this one.
        if (y > top)
            return y > top - 0.5f * (top - lastBottom) ? i - 1 : i;
        lastBottom = top - static_cast<float>(info.height);
        if (y > lastBottom)
            return i;
    }
    return lines->get_Count();
}

// Turns a local point into a caret position within the drawn slice; callers add m_DrawStart to get
// an index into the whole text. Points above the text give 0 and points below it the visible
// character count.
int32_t InputField::GetCharacterIndexFromPosition(Vector2 point)
{
    if (!Alive(m_TextComponent))
        return 0;
    TextGenerator* generator = m_TextComponent->get_renderGenerator();
    if (generator == nullptr || generator->get_lineCount() == 0)
        return 0;
    const int32_t line = GetUnclampedCharacterLineFromPosition(point, generator);
    if (line < 0)
        return 0;
    const int32_t visible = generator->get_characterCountVisible();
    if (line >= generator->get_lineCount())
        return visible;
    List<UICharInfo>* chars = FieldCharsOf(generator);
    const float ppu = m_TextComponent->get_pixelsPerUnit();
    const int32_t start = FieldLinesOf(generator)->get_Item(line).startCharIdx;
    const int32_t end = GetLineEndPosition(generator, line);
    for (int32_t i = start; i < end && i < visible && i < chars->get_Count(); ++i)
    {
        const UICharInfo info = chars->get_Item(i);
        const Vector2 p(info.cursorPos.x / ppu, info.cursorPos.y / ppu);
        // The caret goes to whichever side of the character is nearer. For a left edge at 10 and a
        // width of 8, a point at 13 gives this index, while 15 goes on to the next.
        if (point.x - p.x < p.x + info.charWidth / ppu - point.x)
            return i;
    }
    return end;
}

Vector2 InputField::ScreenToLocal(Vector2 screenPoint)
{
    if (!Alive(m_TextComponent))
        return screenPoint;
    Canvas* canvas = m_TextComponent->get_owningCanvas();
    if (!Alive(canvas))
        return screenPoint;
    Vector2 local(0.0f, 0.0f);
    // In this mode the screen point is used as a world position and needs no camera. The other
    // modes need a live world camera, and without one, or when the conversion fails, the result is
    // the zero vector.
    if (canvas->get_renderMode() == 0)
    {
        Vector3 p = m_TextComponent->get_transform()->InverseTransformPoint(Vector3(screenPoint.x, screenPoint.y, 0.0f));
        return Vector2(p.x, p.y);
    }
    if (Alive(canvas->get_worldCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->get_rectTransform(), screenPoint, canvas->get_worldCamera(), local))
        return local;
    return Vector2(0.0f, 0.0f);
}

// ---------------------------------------------------------------- focus, keyboard, pointer

void InputField::OnEnable()
{
    Selectable::OnEnable();
    if (m_Text == nullptr)
        m_Text = System::String::Empty();
    m_DrawStart = 0;
    m_DrawEnd = m_Text->Length();
    if (Alive(m_CaretRenderer))
        m_CaretRenderer->SetMaterial(UiGraphic::GetSharedDefaultMaterial(), Texture2D::get_whiteTexture());
    if (Alive(m_TextComponent))
    {
        // The delegates are made once and kept, so that OnDisable removes the very objects that
        // were added here.
        if (m_GeometryCallback == nullptr)
        {
            m_GeometryCallback = aot::BindDelegate<UiGraphic::Callback, &InputField::MarkGeometryDirty>(this);
            m_LabelCallback = aot::BindDelegate<UiGraphic::Callback, &InputField::UpdateLabel>(this);
        }
        m_TextComponent->AddVerticesDirtyListener(m_GeometryCallback);
        m_TextComponent->AddVerticesDirtyListener(m_LabelCallback);
        UpdateLabel();
    }
}

// Undoes OnEnable and ends editing. The base class goes last, after this class has finished using
// its own parts.
void InputField::OnDisable()
{
    // Forgets the blink, so that enabling and focusing again starts a new one instead of taking
    // the old for running.
    m_BlinkRoutine = nullptr;
    DeactivateInputField();
    if (Alive(m_TextComponent) && m_GeometryCallback != nullptr)
    {
        m_TextComponent->RemoveVerticesDirtyListener(m_GeometryCallback);
        m_TextComponent->RemoveVerticesDirtyListener(m_LabelCallback);
    }
    // Has to come after DeactivateInputField, which registers the field for a rebuild as its last
    // step.
    UiRebuildRegistry::UnregisterFromRebuild(this);
    if (Alive(m_CaretRenderer))
        m_CaretRenderer->Clear();
    if (m_CaretMesh != nullptr)
    {
        if (Alive(m_CaretMesh))
            Object::DestroyImmediate(m_CaretMesh);
        // Clearing the pointer makes UpdateCaretGeometry create a new mesh when the field is used
        // again.
        m_CaretMesh = nullptr;
    }
    Selectable::OnDisable();
}

// Asks for focus without taking it. UpdateFrame does the actual work, so a call made during
// selection or pointer handling does not change focus halfway through.
void InputField::ActivateInputField()
{
    if (!Alive(m_TextComponent) || !Alive(m_TextComponent->get_font()) || !IsLive() || !IsInteractable())
        return;
    // The field already has focus but its keyboard was closed, so the same keyboard is brought
    // back with the current text.
    if (m_HasFocus && m_TouchKeyboard != nullptr && !m_TouchKeyboard->get_active())
    {
        m_TouchKeyboard->set_active(true);
        m_TouchKeyboard->set_text(m_Text);
    }
    m_ActivatePending = true;
}

// Takes focus: makes this object the selected one, then opens the touch keyboard or selects all
// text for typing. Without an event system it gives up, and the request is not repeated.
void InputField::ActivateNow()
{
    EventSystem* system = EventSystem::get_current();
    if (system == nullptr)
        return;
    // Selecting may call Selected, which sets m_ActivatePending again. That is harmless, as
    // UpdateFrame drops a request made while focused.
    if (!Same(system->get_selectedObject(), get_gameObject()))
        system->SelectObject(get_gameObject(), system->get_sharedEventArgs());
    if (TouchScreenKeyboard::get_isSupported())
    {
        if (Input::get_touchSupported())
            TouchScreenKeyboard::set_hideInput(get_shouldHideMobileInput());
        if (m_InputType == InputFieldInputType::Password)
            m_TouchKeyboard = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, false, get_multiLine(), true);
        else
            m_TouchKeyboard = TouchScreenKeyboard::Open(m_Text, m_KeyboardType, m_InputType == InputFieldInputType::AutoCorrect, get_multiLine());
        // The keyboard does the editing here, so the caret simply waits at the end and nothing is
        // selected.
        MoveTextEnd(false);
    }
    else
    {
        Input::set_imeCompositionMode(IMECompositionMode::On);
        SelectAll();
    }
    m_HasFocus = true;
    // Kept so that a cancelled edit can be put back by DeactivateInputField.
    m_TextBeforeEdit = m_Text;
    m_WasCanceled = false;
    // Must follow the focus flag, since it does nothing without focus.
    SetCaretVisible();
    UpdateLabel();
}

// Ends editing: restores the old text if cancelled, closes the keyboard, clears the selection and
// raises the end-edit event. A field without focus returns at once, so repeated calls are
// harmless.
void InputField::DeactivateInputField()
{
    if (!m_HasFocus)
        return;
    m_FocusTransitionDone = false;
    // Cleared before any event is raised, so a handler that calls back into this method finds
    // nothing left to do.
    m_HasFocus = false;
    if (Alive(m_Placeholder))
        m_Placeholder->set_enabled(m_Text == nullptr || m_Text->Length() == 0);
    if (Alive(m_TextComponent) && IsInteractable())
    {
        // Restoring goes through set_text, so listeners hear a value change before the end of
        // editing if the text really differs.
        if (m_WasCanceled)
            set_text(m_TextBeforeEdit);
        if (m_TouchKeyboard != nullptr)
        {
            m_TouchKeyboard->set_active(false);
            m_TouchKeyboard = nullptr;
        }
        m_SelectionAnchor = 0;
        m_CaretIndex = 0;
        // Raised once the text is final and the keyboard closed, so a handler sees the settled
        // value.
        SendEndEdit();
        Input::set_imeCompositionMode(IMECompositionMode::Auto);
    }
    // Requests a rebuild without focus, which produces an empty caret mesh.
    MarkGeometryDirty();
}

// Handles a pending activation and then, on platforms with a touch keyboard, copies that
// keyboard's text into the field and watches for it closing.
void InputField::UpdateFrame()
{
    if (m_ActivatePending)
    {
        m_ActivatePending = false;
        if (!m_HasFocus)
        {
            ActivateNow();
            // Leaves the newly opened keyboard alone until the next frame.
            return;
        }
    }
    if (!TouchScreenKeyboard::get_isSupported() || !m_HasFocus)
        return;
    SyncCaretTransform();
    // The keyboard is gone. Its last text is taken over first, then the cancel flag is set, and
    // only then is the field deselected, because deselecting reads both.
    if (m_TouchKeyboard == nullptr || !m_TouchKeyboard->get_active())
    {
        if (m_TouchKeyboard != nullptr)
        {
            if (!m_ReadOnly)
                set_text(m_TouchKeyboard->get_text());
            if (m_TouchKeyboard->get_wasCanceled())
                m_WasCanceled = true;
        }
        Deselected(nullptr);
        return;
    }
    System::String* keyboardText = m_TouchKeyboard->get_text();
    if (FieldU16(keyboardText) != Text16())
    {
        if (m_ReadOnly)
        {
            // A read-only field pushes its own text back to the keyboard, undoing what was typed
            // there.
            m_TouchKeyboard->set_text(m_Text);
        }
        else
        {
            // The keyboard reports its whole text, not single keys, so the text is filtered afresh
            // from its first character, each judged against those already accepted.
            std::u16string built;
            for (char16_t c : FieldU16(keyboardText))
            {
                if (c == u'\r' || c == 3)
                    c = u'\n';
                if (m_OnValidateInput != nullptr)
                    c = m_OnValidateInput->Invoke(FieldStr(built), FieldLen(built), c);
                else if (m_CharacterValidation != InputFieldCharacterValidation::None)
                    c = Validate(FieldStr(built), FieldLen(built), c);
                // A line end means submit in this mode: the text before it is kept and editing
                // stops. "ab", a newline and "cd" leave "ab".
                if (m_LineType == InputFieldLineType::MultiLineSubmit && c == u'\n')
                {
                    SetText16(built);
                    m_TouchKeyboard->set_text(m_Text);
                    Deselected(nullptr);
                    return;
                }
                if (c != 0)
                    built.push_back(c);
            }
            // Here the limit cuts the filtered text, so refused characters do not use up any of
            // it.
            if (m_CharacterLimit > 0 && FieldLen(built) > m_CharacterLimit)
                built.resize(static_cast<size_t>(m_CharacterLimit));
            SetText16(built);
            set_caretInternal(m_Text->Length());
            set_anchorInternal(m_Text->Length());
            // Written back only if filtering changed something, so the keyboard is not disturbed
            // while its text is acceptable.
            if (FieldU16(m_TouchKeyboard->get_text()) != built)
                m_TouchKeyboard->set_text(m_Text);
            SendValueChangedAndUpdateLabel();
        }
    }
    // The pointer is tested again because a value-changed handler above may have ended editing and
    // cleared it.
    if (m_TouchKeyboard != nullptr && m_TouchKeyboard->get_done())
    {
        if (m_TouchKeyboard->get_wasCanceled())
            m_WasCanceled = true;
        Deselected(nullptr);
    }
}

void InputField::Selected(UiEventArgs* eventData)
{
    Selectable::Selected(eventData);
    if (ShouldActivateOnSelect())
        ActivateInputField();
}

void InputField::Deselected(UiEventArgs* eventData)
{
    // Editing ends before the base class changes its selection state, since deactivation also
    // resets the flag that ApplyStateTransition reads.
    DeactivateInputField();
    Selectable::Deselected(eventData);
}

void InputField::PointerClicked(PointerEventArgs* eventData)
{
    if (aot::Checked(eventData)->pointerButton != PointerButton::Left)
        return;
    ActivateInputField();
}

void InputField::Submitted(UiEventArgs*)
{
    if (!IsLive() || !IsInteractable())
        return;
    // Only requests focus, as ActivateInputField does; a field already being edited ignores the
    // submit.
    if (!m_HasFocus)
        m_ActivatePending = true;
}

// Once pressed, the field looks highlighted for every later state, so it keeps that look while
// being edited even as the pointer leaves. DeactivateInputField resets the flag.
void InputField::ApplyStateTransition(SelectionState state, bool instant)
{
    if (m_FocusTransitionDone)
        state = SelectionState::Highlighted;
    else if (state == SelectionState::Pressed)
        m_FocusTransitionDone = true;
    Selectable::ApplyStateTransition(state, instant);
}

// Gate for all pointer selection. An open touch keyboard rules it out, because that keyboard owns
// the text. A true result also promises a live text component, which the callers use without
// testing again.
bool InputField::MayDrag(PointerEventArgs* eventData)
{
    return IsLive() && IsInteractable() && aot::Checked(eventData)->pointerButton == PointerButton::Left && Alive(m_TextComponent) &&
           m_TouchKeyboard == nullptr;
}

void InputField::DragBegan(PointerEventArgs* eventData)
{
    if (MayDrag(eventData))
        m_Dragging = true;
}

void InputField::DragEnded(PointerEventArgs* eventData)
{
    if (MayDrag(eventData))
        m_Dragging = false;
}

// Moves only the caret, so the anchor set at the press stays and the selection grows between them.
// If the pointer leaves the rectangle, a coroutine takes over the scrolling.
void InputField::Dragged(PointerEventArgs* eventData)
{
    if (!MayDrag(eventData))
        return;
    Vector2 local(0.0f, 0.0f);
    RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->get_rectTransform(), eventData->location,
                                                             eventData->get_pressCamera(), local);
    set_caretInternal(m_DrawStart + GetCharacterIndexFromPosition(local));
    MarkGeometryDirty();
    m_DragOutside = !m_TextComponent->get_rectTransform()->get_rect().Contains(local);
    // The stored routine prevents a second scroller from starting when further drag events arrive
    // outside.
    if (m_DragOutside && m_DragRoutine == nullptr)
    {
        m_DragRoutine = DragOutsideRect(eventData);
        StartCoroutine(m_DragRoutine);
    }
    eventData->Consume();
}

// Keeps extending the selection while the pointer is held outside the rectangle, even if it does
// not move and no drag events come. The position is read again from the event data on each step.
aot::Enumerator InputField::DragOutsideRect(PointerEventArgs* eventData)
{
    while (m_Dragging && m_DragOutside)
    {
        Vector2 local(0.0f, 0.0f);
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->get_rectTransform(), eventData->location,
                                                                 eventData->get_pressCamera(), local);
        Rect rect = m_TextComponent->get_rectTransform()->get_rect();
        if (get_multiLine())
        {
            // Passing true for shift leaves the anchor in place, so each step widens the selection
            // by a line, or by a character in a single-line field.
            if (local.y > rect.get_yMax())
                MoveUp(true, true);
            else if (local.y < rect.get_yMin())
                MoveDown(true, true);
        }
        else
        {
            if (local.x < rect.get_xMin())
                MoveLeft(true, false);
            else if (local.x > rect.get_xMax())
                MoveRight(true, false);
        }
        // The moves do not refresh the label themselves, and it is the refresh that scrolls the
        // new caret position into view.
        UpdateLabel();
        // One step each 0.1 seconds by line, or 0.05 by character, which is a shorter distance.
        const float wait = get_multiLine() ? 0.1f : 0.05f;
        float waited = 0.0f;
        // Waits at least one frame, then until the time is up, and stops early when the drag ends
        // or the pointer comes back.
        do
        {
            co_yield nullptr;
            waited += Time::get_deltaTime();
        } while (waited < wait && m_Dragging && m_DragOutside);
    }
    m_DragRoutine = nullptr;
}

// Selects this object, then places the caret if the field was already being edited. The first
// press therefore only gives focus, and a second one positions the caret.
void InputField::PointerPressed(PointerEventArgs* eventData)
{
    if (!MayDrag(eventData))
        return;
    if (EventSystem* system = EventSystem::get_current())
        system->SelectObject(get_gameObject(), eventData);
    // Selecting above only requests activation, so this still tells whether editing was under way
    // before the press.
    const bool hadFocus = m_HasFocus;
    Selectable::PointerPressed(eventData);
    if (TouchScreenKeyboard::get_isSupported() && (m_TouchKeyboard == nullptr || !m_TouchKeyboard->get_active()))
    {
        Selected(eventData);
        return;
    }
    if (hadFocus)
    {
        Vector2 local(0.0f, 0.0f);
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_TextComponent->get_rectTransform(), eventData->location,
                                                                 eventData->get_pressCamera(), local);
        // The point gives an index into the drawn slice; adding the start turns it into an index
        // into the whole text.
        const int32_t index = m_DrawStart + GetCharacterIndexFromPosition(local);
        // Setting both ends drops any selection and fixes the anchor for a drag that may follow.
        set_anchorInternal(index);
        set_caretInternal(index);
    }
    UpdateLabel();
    eventData->Consume();
}

// ---------------------------------------------------------------- metadata

AOT_DEFINE_ENUM(InputFieldContentType, "TalvoEngine.UI", "InputFieldContentType", {"Standard", 0}, {"Autocorrected", 1},
                {"IntegerNumber", 2}, {"DecimalNumber", 3}, {"Alphanumeric", 4}, {"Name", 5}, {"EmailAddress", 6},
                {"Password", 7}, {"Pin", 8}, {"Custom", 9})
AOT_DEFINE_ENUM(InputFieldInputType, "TalvoEngine.UI", "InputFieldInputType", {"Standard", 0}, {"AutoCorrect", 1}, {"Password", 2})
AOT_DEFINE_ENUM(InputFieldLineType, "TalvoEngine.UI", "InputFieldLineType", {"SingleLine", 0}, {"MultiLineSubmit", 1},
                {"MultiLineNewline", 2})
AOT_DEFINE_ENUM(InputFieldCharacterValidation, "TalvoEngine.UI", "InputFieldCharacterValidation", {"None", 0}, {"Integer", 1},
                {"Decimal", 2}, {"Alphanumeric", 3}, {"Name", 4}, {"EmailAddress", 5})
AOT_DEFINE_ENUM(EditResult, "TalvoEngine.UI", "EditResult", {"Continue", 0}, {"Finish", 1})

AOT_DEFINE_CLASS(EndEditEvent, "TalvoEngine.UI", "EndEditEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.DeclaringClass<InputField>();
}

AOT_DEFINE_CLASS(ValueChangedEvent, "TalvoEngine.UI", "ValueChangedEvent")
{
    d.Flags(aot::kTypeAttrSerializable);
    d.DeclaringClass<InputField>();
}

AOT_DEFINE_CLASS(ValidateInputCallback, "TalvoEngine.UI", "ValidateInputCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<InputField>();
}

// Registers the interfaces, fields and methods of the class for reflection and serialization.
// Names here come from the members themselves, so renaming a serialized field needs an EarlierName
// entry for the old name or saved data will no longer find it.
AOT_DEFINE_CLASS(InputField, "TalvoEngine.UI", "InputField")
{
    using EarlierName = Serialization::FormerlySerializedAsAttribute;
    d.Interface<ISelectionUpdateReceiver>();
    d.Interface<IPointerClickReceiver>();
    d.Interface<ISubmitReceiver>();
    d.Interface<IDragBeginReceiver>();
    d.Interface<IDragReceiver>();
    d.Interface<IDragEndReceiver>();
    d.Interface<UiRebuildElement>();
    d.Attribute<AddComponentMenu>(&MenuPath<"UI/Input Field", 31>);
    // The entry lets data saved under the name "text" load into this field. The text itself is a
    // different field, m_Text, whose earlier name is "mValue".
    AOT_FIELD(m_TextComponent).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"text">);
    AOT_FIELD(m_Placeholder).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ContentType).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_InputType).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"inputType">);
    AOT_FIELD(m_AsteriskChar).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"asteriskChar">);
    AOT_FIELD(m_KeyboardType).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"keyboardType">);
    AOT_FIELD(m_LineType).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_HideMobileInput).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"hideMobileInput">);
    AOT_FIELD(m_CharacterValidation).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"validation">);
    AOT_FIELD(m_CharacterLimit).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"characterLimit">);
    // Three earlier names are accepted, so data saved under any of them still loads its listeners.
    AOT_FIELD(m_OnEndEdit)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"m_OnSubmit">)
        .Attribute<EarlierName>(&EarlierName::Named<"onSubmit">)
        .Attribute<EarlierName>(&EarlierName::Named<"m_EndEdit">);
    AOT_FIELD(m_OnValueChanged)
        .Flags(aot::kFieldPrivate)
        .Attribute<SerializeField>()
        .Attribute<EarlierName>(&EarlierName::Named<"onValueChange">)
        .Attribute<EarlierName>(&EarlierName::Named<"m_OnValueChange">);
    AOT_FIELD(m_OnValidateInput).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"onValidateInput">);
    AOT_FIELD(m_CaretColor).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CustomCaretColor).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_SelectionColor).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"selectionColor">);
    AOT_FIELD(m_Text).Flags(aot::kFieldPrivate).Attribute<SerializeField>().Attribute<EarlierName>(&EarlierName::Named<"mValue">);
    AOT_FIELD(m_CaretBlinkRate).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_CaretWidth).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    AOT_FIELD(m_ReadOnly).Flags(aot::kFieldPrivate).Attribute<SerializeField>();
    // From here on the fields are working state, built again at run time, so they are marked as
    // not to be saved.
    AOT_FIELD(m_TouchKeyboard).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_InputTextGenerator).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_CaretRectTransform).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_CaretRenderer).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_CaretMesh).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_CaretVertices).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_BlinkRoutine).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_DragRoutine).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_TextBeforeEdit).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_EventBuffer).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_GeometryCallback).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_FIELD(m_LabelCallback).Flags(aot::kFieldPrivate).Attribute<System::NonSerializedAttribute>();
    AOT_METHOD(get_text);
    AOT_METHOD(set_text);
    AOT_METHOD(get_isFocused);
    AOT_METHOD(get_caretBlinkRate);
    AOT_METHOD(set_caretBlinkRate);
    AOT_METHOD(get_caretWidth);
    AOT_METHOD(set_caretWidth);
    AOT_METHOD(get_textComponent);
    AOT_METHOD(set_textComponent);
    AOT_METHOD(get_placeholder);
    AOT_METHOD(set_placeholder);
    AOT_METHOD(get_caretColor);
    AOT_METHOD(set_caretColor);
    AOT_METHOD(get_onEndEdit);
    AOT_METHOD(set_onEndEdit);
    AOT_METHOD(get_onValueChanged);
    AOT_METHOD(set_onValueChanged);
    AOT_METHOD(get_onValidateInput);
    AOT_METHOD(set_onValidateInput);
    AOT_METHOD(get_characterLimit);
    AOT_METHOD(set_characterLimit);
    AOT_METHOD(get_contentType);
    AOT_METHOD(set_contentType);
    AOT_METHOD(get_lineType);
    AOT_METHOD(set_lineType);
    AOT_METHOD(get_readOnly);
    AOT_METHOD(set_readOnly);
    AOT_METHOD(get_wasCanceled);
    AOT_METHOD(ActivateInputField);
    AOT_METHOD(DeactivateInputField);
    AOT_METHOD(ForceLabelUpdate);
    AOT_METHOD(OnEnable).Virtual();
    AOT_METHOD(OnDisable).Virtual();
    AOT_METHOD(LateUpdate);
    AOT_METHOD(SelectionUpdated).Virtual();
    AOT_METHOD(PointerClicked).Virtual();
    AOT_METHOD(PointerPressed).Virtual();
    AOT_METHOD(Submitted).Virtual();
    AOT_METHOD(Selected).Virtual();
    AOT_METHOD(Deselected).Virtual();
    AOT_METHOD(DragBegan).Virtual();
    AOT_METHOD(Dragged).Virtual();
    AOT_METHOD(DragEnded).Virtual();
    AOT_METHOD(RunRebuildStage).Virtual();
    AOT_METHOD(LayoutRebuildDone).Virtual();
    AOT_METHOD(GraphicRebuildDone).Virtual();
}
} // namespace TalvoEngine::UI
