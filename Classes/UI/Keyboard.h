#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/UIKit/Controls.h"
#include "Platform/UIKit/TextInput.h"
#include "Platform/UIKit/UIKit.h"

// The on-screen keyboard: a one-line text field in a toolbar above the system keyboard, or
// a multi-line text view with a Done/Cancel toolbar as its accessory. One instance per
// process; the engine reaches it through the OnScreenKeyboard* functions. Main thread only.

// What the engine asks of the keyboard, with the platform's trait values.
struct KeyboardRequest
{
    const char* text = nullptr; // UTF-8, may be null
    const char* placeholder = nullptr;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate : public uikit::Object
{
    UIKIT_OBJECT_CLASS(KeyboardDelegate)
public:
    KeyboardDelegate();
    ~KeyboardDelegate() override;

    // Creates the instance at launch; a second call is a programming error.
    static void Initialize();
    // The instance, created when absent.
    static KeyboardDelegate* Instance();
    // The instance, or null before it exists.
    static KeyboardDelegate* Existing();
    // Drops the instance and its observers (program end, tests).
    static void Destroy();
    // Around an interface rotation: the controls leave the screen and come back.
    static void StartReorientation();
    static void FinishReorientation();

    void SetKeyboardParams(const KeyboardRequest& request);
    void Show();
    void Hide();
    void ShowUI();
    void HideUI();
    void SystemHideKeyboard();
    void UpdateInputHidden();
    void PositionInput(const uikit::Rect& keyboard, double x, double y);
    void ShouldHideInput(bool hide);
    void SetText(const std::string& text);
    std::string GetText() const;
    // The keyboard's area in the engine view's coordinates, with the edit view while shown.
    uikit::Rect QueryArea() const;

    bool Active() const { return m_Active; }
    bool Done() const { return m_Done; }
    bool Canceled() const { return m_Canceled; }
    bool InputHidden() const { return m_InputHidden; }

    uikit::TextField* GetTextField() const { return m_TextField.Get(); }
    uikit::TextView* GetTextView() const { return m_TextView.Get(); }
    uikit::Toolbar* FieldToolbar() const { return m_FieldToolbar.Get(); }
    uikit::Toolbar* ViewToolbar() const { return m_ViewToolbar.Get(); }
    uikit::View* EditView() const { return m_EditView; }
    uikit::View* InputView() const { return m_InputView; }

    // Actions and delegate answers (sent by selector).
    void TextInputDone(uikit::Object* sender);
    void TextInputCancel(uikit::Object* sender);
    bool TextFieldShouldReturn(uikit::TextField* field);
    bool TextFieldShouldChange(uikit::TextField* field, uikit::TextRange range, const std::string& replacement);
    bool TextViewShouldBeginEditing(uikit::TextView* view);
    void KeyboardDidShow(uikit::Notification* notification);
    void KeyboardWillHide(uikit::Notification* notification);
    void KeyboardDidChangeFrame(uikit::Notification* notification);

private:
    uikit::Ref<uikit::Toolbar> CreateToolbarWithView(uikit::View* view);
    uikit::TextInputView* CurrentInput() const;
    // The end frame of a keyboard notification in the engine view's coordinates.
    bool EndFrameInView(uikit::Notification* notification, uikit::Rect& frame) const;

    uikit::Ref<uikit::TextView> m_TextView;
    uikit::Ref<uikit::Toolbar> m_ViewToolbar;
    uikit::Ref<uikit::TextField> m_TextField;
    uikit::Ref<uikit::Toolbar> m_FieldToolbar;
    uikit::View* m_InputView = nullptr;
    uikit::View* m_EditView = nullptr;
    uikit::Rect m_Area;
    std::string m_InitialText;
    int64_t m_KeyboardType = 0;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_Rotating = false;
    uikit::Ref<uikit::Object> m_EndEditingObserver;
};

// True when a composed character sequence of the text is a pictograph the one-line field
// refuses.
bool HasPictographicCharacter(std::u16string_view text);

// The engine's keyboard functions. Open maps the engine's arguments: type 0..7 unchanged,
// autocorrection 0 -> no (1), 1 -> default (0), appearance 0 default, 1 dark.
void OnScreenKeyboardOpen(int32_t type, int32_t autocorrection, bool multiline, bool secure, int32_t appearance,
                          const char* text, const char* placeholder);
void OnScreenKeyboardShow();
void OnScreenKeyboardHide();
void OnScreenKeyboardSetText(const char* text);
// UTF-8, valid until the next call; empty before the keyboard exists.
const char* OnScreenKeyboardGetText();
bool OnScreenKeyboardIsActive();
bool OnScreenKeyboardIsDone();
bool OnScreenKeyboardCanceled();
void OnScreenKeyboardSetHideInput(bool hide);
