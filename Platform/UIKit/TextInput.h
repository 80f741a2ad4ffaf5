#pragma once

#include <cstdint>
#include <string>

#include "Platform/UIKit/UIKit.h"

// The one-line text field and the multi-line text view, with the keyboard traits the
// shell sets. Either shows the system keyboard while it is the first responder; the host
// types into it (PostText, PostDeleteBackward, "\n" is the return key).
namespace uikit
{
// A range in UTF-16 units, as the platform's strings count.
struct TextRange
{
    uint64_t location = 0;
    uint64_t length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Keyboard traits, with the platform's values.
struct TextInputTraits
{
    int64_t keyboardType = 0;           // 0-7: default, ASCII, numbers and punctuation, URL, number pad, phone pad, name phone pad, e-mail
    int64_t autocorrectionType = 0;     // 0 default, 1 no, 2 yes
    int64_t autocapitalizationType = 2; // 0 none, 1 words, 2 sentences, 3 all
    int64_t keyboardAppearance = 0;     // 0 default, 1 dark, 2 light
    int64_t returnKeyType = 0;          // 0 default, 9 done
    bool secureTextEntry = false;
};

class TextInputView : public View
{
    UIKIT_OBJECT_CLASS(TextInputView)
public:
    using View::View;

    // UTF-8.
    std::string Text() const;
    void SetText(const std::string& text);
    TextInputTraits& Traits() { return m_Traits; }
    const TextInputTraits& Traits() const { return m_Traits; }
    double FontSize() const { return m_FontSize; }
    void SetFontSize(double size) { m_FontSize = size; }
    // The delegate is not retained.
    Object* Delegate() const { return m_Delegate; }
    void SetDelegate(Object* delegate) { m_Delegate = delegate; }
    View* InputAccessoryView() const override { return m_Accessory.Get(); }
    void SetInputAccessoryView(View* view);

    // The selection (caret when empty), and the whole text's range.
    const TextRange& SelectedRange() const { return m_Selection; }
    void SetSelectedRange(TextRange range);
    TextRange DocumentRange() const { return {0, m_Text.size()}; }
    // Replaces a range without asking the delegate (what programs do); the caret ends after it.
    void ReplaceRange(TextRange range, const std::string& text);

    bool CanBecomeFirstResponder() const override { return true; }
    // Typing: the selection is replaced when the delegate allows it.
    void InsertText(const std::string& text) override;
    // Removes the selection, or the composed character sequence before the caret.
    void DeleteBackward() override;

protected:
    // The delegate's answer to a change; true when it does not ask.
    virtual bool ShouldChange(TextRange range, const std::string& replacement) { return true; }
    // The return key; true when a line break should be typed.
    virtual bool HandleReturn() { return false; }
    void DidBecomeFirstResponder() override;
    void DidResignFirstResponder() override;

private:
    TextRange Clamp(TextRange range) const;
    std::u16string m_Text;
    TextRange m_Selection;
    TextInputTraits m_Traits;
    double m_FontSize = 17;
    Object* m_Delegate = nullptr;
    Ref<View> m_Accessory;
};

// The one-line field. Delegate selectors it sends when answered:
//   "textFieldShouldBeginEditing:"                               bool(TextField*)
//   "textField:shouldChangeCharactersInRange:replacementString:" bool(TextField*, TextRange, const std::string&)
//   "textFieldShouldReturn:"                                     bool(TextField*)
//   "textFieldDidEndEditing:"                                    void(TextField*)
// Ending editing also posts "UITextFieldTextDidEndEditingNotification" with the field.
class TextField : public TextInputView
{
    UIKIT_OBJECT_CLASS(TextField)
public:
    using TextInputView::TextInputView;
    static constexpr int64_t kBorderStyleRoundedRect = 3;
    static constexpr int64_t kClearButtonWhileEditing = 1;

    const std::string& Placeholder() const { return m_Placeholder; }
    void SetPlaceholder(std::string text) { m_Placeholder = std::move(text); }
    int64_t BorderStyle() const { return m_BorderStyle; }
    void SetBorderStyle(int64_t style) { m_BorderStyle = style; }
    int64_t ClearButtonMode() const { return m_ClearButtonMode; }
    void SetClearButtonMode(int64_t mode) { m_ClearButtonMode = mode; }
    bool BecomeFirstResponder() override;

protected:
    bool ShouldChange(TextRange range, const std::string& replacement) override;
    bool HandleReturn() override;
    void DidResignFirstResponder() override;

private:
    std::string m_Placeholder;
    int64_t m_BorderStyle = 0;
    int64_t m_ClearButtonMode = 0;
};

// The multi-line view. Delegate selectors it sends when answered:
//   "textViewShouldBeginEditing:"                       bool(TextView*)
//   "textView:shouldChangeTextInRange:replacementText:" bool(TextView*, TextRange, const std::string&)
//   "textViewDidEndEditing:"                            void(TextView*)
class TextView : public TextInputView
{
    UIKIT_OBJECT_CLASS(TextView)
public:
    using TextInputView::TextInputView;
    bool BecomeFirstResponder() override;

protected:
    bool ShouldChange(TextRange range, const std::string& replacement) override;
    bool HandleReturn() override { return true; }
    void DidResignFirstResponder() override;
};
} // namespace uikit
