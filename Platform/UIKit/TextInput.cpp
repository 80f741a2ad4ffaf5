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
    m_Selection = {m_Text.size(), 0};
}

void TextInputView::SetInputAccessoryView(View* view)
{
    m_Accessory = Ref<View>(view);
}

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
    m_Selection = {range.location + replacement.size(), 0};
}

void TextInputView::InsertText(const std::string& text)
{
    Ref<TextInputView> keep(this);
    if (text == "\n" && !HandleReturn())
        return;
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

Class& TextField::StaticClass()
{
    static Class& cls = Class::Define("UITextField", &TextInputView::StaticClass(), FactoryFor<TextField>(), nullptr);
    return cls;
}

bool TextField::BecomeFirstResponder()
{
    Object* delegate = Delegate();
    if (!IsFirstResponder() && delegate != nullptr && delegate->RespondsToSelector("textFieldShouldBeginEditing:") &&
        !Send<bool(TextField*)>(delegate, "textFieldShouldBeginEditing:", this))
        return false;
    return TextInputView::BecomeFirstResponder();
}

bool TextField::ShouldChange(TextRange range, const std::string& replacement)
{
    Object* delegate = Delegate();
    if (delegate == nullptr || !delegate->RespondsToSelector("textField:shouldChangeCharactersInRange:replacementString:"))
        return true;
    return Send<bool(TextField*, TextRange, const std::string&)>(
        delegate, "textField:shouldChangeCharactersInRange:replacementString:", this, range, replacement);
}

bool TextField::HandleReturn()
{
    Object* delegate = Delegate();
    if (delegate != nullptr && delegate->RespondsToSelector("textFieldShouldReturn:"))
        Send<bool(TextField*)>(delegate, "textFieldShouldReturn:", this);
    return false; // a one-line field never takes a line break
}

void TextField::DidResignFirstResponder()
{
    Ref<TextField> keep(this);
    Object* delegate = Delegate();
    if (delegate != nullptr && delegate->RespondsToSelector("textFieldDidEndEditing:"))
        Send<void(TextField*)>(delegate, "textFieldDidEndEditing:", this);
    NotificationCenter::Default().Post(kTextFieldTextDidEndEditingNotification, this);
}

Class& TextView::StaticClass()
{
    static Class& cls = Class::Define("UITextView", &TextInputView::StaticClass(), FactoryFor<TextView>(), nullptr);
    return cls;
}

bool TextView::BecomeFirstResponder()
{
    Object* delegate = Delegate();
    if (!IsFirstResponder() && delegate != nullptr && delegate->RespondsToSelector("textViewShouldBeginEditing:") &&
        !Send<bool(TextView*)>(delegate, "textViewShouldBeginEditing:", this))
        return false;
    return TextInputView::BecomeFirstResponder();
}

bool TextView::ShouldChange(TextRange range, const std::string& replacement)
{
    Object* delegate = Delegate();
    if (delegate == nullptr || !delegate->RespondsToSelector("textView:shouldChangeTextInRange:replacementText:"))
        return true;
    return Send<bool(TextView*, TextRange, const std::string&)>(
        delegate, "textView:shouldChangeTextInRange:replacementText:", this, range, replacement);
}

void TextView::DidResignFirstResponder()
{
    Ref<TextView> keep(this);
    Object* delegate = Delegate();
    if (delegate != nullptr && delegate->RespondsToSelector("textViewDidEndEditing:"))
        Send<void(TextView*)>(delegate, "textViewDidEndEditing:", this);
}
} // namespace uikit
