/*
 * Edits the text of the field and the multi-line view: typing and deletion become a clamped range
 * and a replacement, which the delegate may refuse before the text changes. Text is kept in
 * UTF-16, so ranges index it directly, and is converted to and from UTF-8 at the interface.
 * Programs that call SetText or ReplaceRange bypass the delegate. The subclasses supply the
 * selectors and the handling of the return key.
 */
#include "Platform/UIKit/TextInput.h"

#include <algorithm>

#include "Platform/Foundation/FoundationText.h"

namespace uikit
{
Class& TextInputView::StaticClass()
{
    static Class& cls = Class::Define("UITextInputView", &View::StaticClass(), nullptr, [](Class::Definition& d) {
        d.Method("text", &TextInputView::Text);
        d.Method("setText:", &TextInputView::SetText);
        d.Method("insertText:", &TextInputView::InsertText);
        d.Method("deleteBackward", &TextInputView::DeleteBackward);
    });
    return cls;
}

std::string TextInputView::Text() const
{
    return foundation::UTF16ToUTF8(m_Text);
}

void TextInputView::SetText(const std::string& text)
{
    m_Text = foundation::UTF8ToUTF16(text);
    // The old selection may not fit the new text, so the caret goes to its end.
    m_Selection = {m_Text.size(), 0};
}

void TextInputView::SetInputAccessoryView(View* view)
{
    m_Accessory = Ref<View>(view);
}

// Location is limited first, so the subtraction cannot wrap below zero. With 5 units of text, {3,
// 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
TextRange TextInputView::Clamp(TextRange range) const
{
    const uint64_t size = m_Text.size();
    range.location = std::min(range.location, size);
    range.length = std::min(range.length, size - range.location);
    return range;
}

void TextInputView::SetSelectedRange(TextRange range)
{
    m_Selection = Clamp(range);
}

void TextInputView::ReplaceRange(TextRange range, const std::string& text)
{
    range = Clamp(range);
    const std::u16string replacement = foundation::UTF8ToUTF16(text);
    m_Text.replace(range.location, range.length, replacement);
    // Counts the converted units, not the UTF-8 bytes: "é" moves the caret by 1, not 2.
    m_Selection = {range.location + replacement.size(), 0};
}

void TextInputView::InsertText(const std::string& text)
{
    // The delegate may drop the last other reference to this input during a call; this one keeps
    // it alive until the method ends.
    Ref<TextInputView> keep(this);
    if (text == "\n" && !HandleReturn())
        return;
    // Read after HandleReturn, whose delegate call may have changed the text or selection.
    // ReplaceRange clamps again because ShouldChange can do the same.
    const TextRange range = Clamp(m_Selection);
    if (ShouldChange(range, text))
        ReplaceRange(range, text);
}

void TextInputView::DeleteBackward()
{
    Ref<TextInputView> keep(this);
    TextRange range = Clamp(m_Selection);
    if (range.length == 0)
    {
        if (range.location == 0)
            return;
        // The last composed character sequence before the caret.
        uint64_t start = 0;
        // Each sequence overwrites start, so the last one before the caret wins. The subtraction
        // needs views into m_Text itself, not a copy. For "ab" and a surrogate pair with the caret
        // at 4, start ends at 2 and the range is {2, 2}.
        foundation::EnumerateComposedCharacterSequences(
            std::u16string_view(m_Text).substr(0, range.location), [&](std::u16string_view sequence) {
                start = static_cast<uint64_t>(sequence.data() - m_Text.data());
            });
        range = {start, range.location - start};
    }
    if (ShouldChange(range, std::string()))
        ReplaceRange(range, std::string());
}

void TextInputView::DidBecomeFirstResponder()
{
}

void TextInputView::DidResignFirstResponder()
{
}

namespace
{
// The delegate's answer when it answers the selector; yes otherwise.
template <class Input, class... Args>
bool TextDelegateAllows(Input* input, const char* selector, Args... args)
{
    Object* delegate = input->Delegate();
    if (delegate == nullptr || !delegate->RespondsToSelector(selector))
        return true;
    return Send<bool(Input*, Args...)>(delegate, selector, input, args...);
}

template <class Input>
void TellTextDelegate(Input* input, const char* selector)
{
    Object* delegate = input->Delegate();
    if (delegate != nullptr && delegate->RespondsToSelector(selector))
        Send<void(Input*)>(delegate, selector, input);
}
} // namespace

Class& TextField::StaticClass()
{
    static Class& cls = Class::Define("UITextField", &TextInputView::StaticClass(), FactoryFor<TextField>(), nullptr);
    return cls;
}

bool TextField::BecomeFirstResponder()
{
    // Asked only when focus would be gained; a refusal leaves the focus as it is.
    if (!IsFirstResponder() && !TextDelegateAllows(this, "textFieldShouldBeginEditing:"))
        return false;
    return TextInputView::BecomeFirstResponder();
}

bool TextField::ShouldChange(TextRange range, const std::string& replacement)
{
    // The template arguments are spelled out because deduction would drop the reference and send a
    // signature other than the one delegates implement.
    return TextDelegateAllows<TextField, TextRange, const std::string&>(
        this, "textField:shouldChangeCharactersInRange:replacementString:", range, replacement);
}

bool TextField::HandleReturn()
{
    // The answer is ignored: the call only lets the delegate act on the key.
    TextDelegateAllows(this, "textFieldShouldReturn:");
    return false; // a one-line field never takes a line break
}

void TextField::DidResignFirstResponder()
{
    // Keeps the field alive for the notification even if the delegate releases it.
    Ref<TextField> keep(this);
    TellTextDelegate(this, "textFieldDidEndEditing:");
    NotificationCenter::Default().Post(kTextFieldTextDidEndEditingNotification, this);
}

Class& TextView::StaticClass()
{
    static Class& cls = Class::Define("UITextView", &TextInputView::StaticClass(), FactoryFor<TextView>(), nullptr);
    return cls;
}

bool TextView::BecomeFirstResponder()
{
    if (!IsFirstResponder() && !TextDelegateAllows(this, "textViewShouldBeginEditing:"))
        return false;
    return TextInputView::BecomeFirstResponder();
}

bool TextView::ShouldChange(TextRange range, const std::string& replacement)
{
    return TextDelegateAllows<TextView, TextRange, const std::string&>(
        this, "textView:shouldChangeTextInRange:replacementText:", range, replacement);
}

void TextView::DidResignFirstResponder()
{
    Ref<TextView> keep(this);
    TellTextDelegate(this, "textViewDidEndEditing:");
}
} // namespace uikit
