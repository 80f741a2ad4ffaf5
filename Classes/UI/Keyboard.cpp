/*
 * Runs the text input above the system keyboard and reports its state to the engine.
 * OnScreenKeyboardOpen fills a request and SetKeyboardParams loads it into either the one-line
 * field or the multi-line view, but nothing appears until Show gives that input the focus. The
 * system's keyboard notifications then drive the layout through PositionInput and
 * SystemHideKeyboard, while the buttons and the return key end in Hide. The engine polls the
 * active, done and canceled flags and reads the text back. A request to hide the input lives in
 * file globals, so it can arrive before the keyboard object exists.
 */
#include "Classes/UI/Keyboard.h"

#include <cmath>
#include <vector>

#include "Classes/IOSVersionFlags.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/UI/TalvoView.h"
#include "Platform/Foundation/FoundationText.h"
#include "Runtime/Input/InputShellEntries.h"

namespace
{
// Owning reference to the single instance. It is assigned only after the constructor returns,
// which is why the constructor can assert that it is still empty.
uikit::Ref<KeyboardDelegate> gInstance;
// The engine's hide-input request, applied when the keyboard next positions its input.
bool gHideInputRequested = false;
// Set by OnScreenKeyboardSetHideInput and cleared by UpdateInputHidden once the request has been
// evaluated against the current keyboard type.
bool gHideInputPending = false;

constexpr double kToolbarHeight = 64;
constexpr int64_t kReturnKeyDefault = 0;
constexpr int64_t kReturnKeyDone = 9;
constexpr int64_t kAutocapitalizationNone = 0;
constexpr int64_t kAutocapitalizationSentences = 2;

uikit::View* EngineView()
{
    return TalvoGetMainView();
}

// Both ends are included, so InRange(0xDFFF, 0xDC00, 0xDFFF) is true.
bool InRange(uint32_t value, uint32_t first, uint32_t last)
{
    return value >= first && value <= last;
}
} // namespace

// Registers the class once, on first use. The selector strings must match those given to the
// notification center and the bar buttons in this file, because those calls find their methods by
// name.
uikit::Class& KeyboardDelegate::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "KeyboardDelegate", &uikit::Object::StaticClass(), nullptr,
        [](uikit::Class::Definition& d)
        {
            d.Adopts("UITextFieldDelegate").Adopts("UITextViewDelegate");
            d.Method("textInputDone:", &KeyboardDelegate::TextInputDone);
            d.Method("textInputCancel:", &KeyboardDelegate::TextInputCancel);
            d.Method("textFieldShouldReturn:", &KeyboardDelegate::TextFieldShouldReturn);
            d.Method("textField:shouldChangeCharactersInRange:replacementString:",
                     &KeyboardDelegate::TextFieldShouldChange);
            d.Method("textViewShouldBeginEditing:", &KeyboardDelegate::TextViewShouldBeginEditing);
            d.Method("keyboardDidShow:", &KeyboardDelegate::KeyboardDidShow);
            d.Method("keyboardWillHide:", &KeyboardDelegate::KeyboardWillHide);
            d.Method("keyboardDidChangeFrame:", &KeyboardDelegate::KeyboardDidChangeFrame);
        });
    return cls;
}

// Builds both inputs and both toolbars up front, so that opening the keyboard later only fills in
// and selects existing controls.
KeyboardDelegate::KeyboardDelegate()
{
    TALVO_SHELL_ASSERT(!gInstance, "You can have only one instance of KeyboardDelegate");

    m_TextView = uikit::New<uikit::TextView>(uikit::Rect{0, 480, 480, 30});
    m_TextView->SetFontSize(18);
    m_TextView->SetHidden(true);
    m_TextView->SetDelegate(this);

    m_TextField = uikit::New<uikit::TextField>(uikit::Rect{0, 0, 120, 30});
    m_TextField->SetBorderStyle(uikit::TextField::kBorderStyleRoundedRect);
    m_TextField->SetFontSize(20);
    m_TextField->SetClearButtonMode(uikit::TextField::kClearButtonWhileEditing);
    m_TextField->SetDelegate(this);

    // A null view gives a toolbar with buttons only, for use as the text view's accessory. The
    // second toolbar embeds the text field, so the field must already exist here.
    m_ViewToolbar = CreateToolbarWithView(nullptr);
    m_FieldToolbar = CreateToolbarWithView(m_TextField.Get());

    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.AddObserver(this, "keyboardDidShow:", uikit::kKeyboardDidShowNotification, nullptr);
    center.AddObserver(this, "keyboardWillHide:", uikit::kKeyboardWillHideNotification, nullptr);
    center.AddObserver(this, "keyboardDidChangeFrame:", uikit::kKeyboardDidChangeFrameNotification, nullptr);
    // The field ending its editing counts as Done (the notification carries the field,
    // the action an item: a block joins the two).
    m_EndEditingObserver = center.AddObserverForName(uikit::kTextFieldTextDidEndEditingNotification,
                                                     m_TextField.Get(),
                                                     [this](uikit::Notification*) { TextInputDone(nullptr); });
}

// Selector observers are removed through this object, but the block observer has its own token and
// needs a separate removal. Its block captures a raw this pointer and would otherwise call into a
// destroyed object. The delegates are cleared because the controls are reference counted and may
// outlive this object.
KeyboardDelegate::~KeyboardDelegate()
{
    uikit::NotificationCenter& center = uikit::NotificationCenter::Default();
    center.RemoveObserver(this);
    if (m_EndEditingObserver)
        center.RemoveObserver(m_EndEditingObserver.Get());
    m_TextView->SetDelegate(nullptr);
    m_TextField->SetDelegate(nullptr);
}

// Puts the optional view first, then Done, then Cancel. Both buttons send their selector to this
// object.
uikit::Ref<uikit::Toolbar> KeyboardDelegate::CreateToolbarWithView(uikit::View* view)
{
    uikit::Ref<uikit::Toolbar> toolbar = uikit::New<uikit::Toolbar>(uikit::Rect{0, 160, 320, kToolbarHeight});
    ShellSetViewTouchMode(toolbar.Get(), 0);
    toolbar->SetHidden(false);
    std::vector<uikit::Ref<uikit::BarButtonItem>> items;
    if (view != nullptr)
        items.push_back(uikit::New<uikit::BarButtonItem>(view));
    items.push_back(uikit::New<uikit::BarButtonItem>(uikit::BarButtonItem::kSystemItemDone, this, "textInputDone:"));
    items.push_back(
        uikit::New<uikit::BarButtonItem>(uikit::BarButtonItem::kSystemItemCancel, this, "textInputCancel:"));
    toolbar->SetItems(std::move(items));
    return toolbar;
}

// Meant to run before anything calls Instance, which would create the object first and trip the
// assertion. Where the assertion does not stop the program, the existing instance is kept.
void KeyboardDelegate::Initialize()
{
    TALVO_SHELL_ASSERT(!gInstance, "[KeyboardDelegate Initialize] called after creating keyboard");
    if (!gInstance)
        gInstance = uikit::New<KeyboardDelegate>();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (!gInstance)
        gInstance = uikit::New<KeyboardDelegate>();
    return gInstance.Get();
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return gInstance.Get();
}

void KeyboardDelegate::Destroy()
{
    if (gInstance)
    {
        // The controls leave the engine view before the reference is dropped, so no edit view
        // stays behind on screen.
        gInstance->HideUI();
        gInstance = nullptr;
    }
    // Clearing the request keeps a later instance from inheriting the hide setting of this one.
    gHideInputRequested = false;
    gHideInputPending = false;
}

// Takes the controls off the screen only if the keyboard is active. Hiding can lead to
// SystemHideKeyboard, which may clear m_Active, so m_Rotating is what records that
// FinishReorientation has something to restore.
void KeyboardDelegate::StartReorientation()
{
    KeyboardDelegate* keyboard = Existing();
    if (keyboard == nullptr || !keyboard->m_Active)
        return;
    uikit::Transaction::Begin();
    keyboard->HideUI();
    uikit::Transaction::Commit();
    keyboard->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    KeyboardDelegate* keyboard = Existing();
    if (keyboard == nullptr || !keyboard->m_Rotating)
        return;
    uikit::Transaction::Begin();
    keyboard->ShowUI();
    uikit::Transaction::Commit();
    keyboard->m_Rotating = false;
}

// Prepares a new session without showing it. The request's strings are copied, so its pointers
// need to live only for this call, and a null text or placeholder becomes an empty string.
void KeyboardDelegate::SetKeyboardParams(const KeyboardRequest& request)
{
    // The previous session is closed while m_InputView and m_EditView still point at its controls.
    // After they are reassigned, the old input could no longer be resigned or removed.
    if (m_Active)
        Hide();
    m_InitialText = request.text != nullptr ? request.text : "";
    m_KeyboardType = request.keyboardType;
    m_Multiline = request.multiline;

    uikit::TextInputTraits traits;
    traits.keyboardType = request.keyboardType;
    traits.autocorrectionType = request.autocorrectionType;
    traits.secureTextEntry = request.secure;
    traits.keyboardAppearance = request.keyboardAppearance;
    // Keyboard types 3 and 7 turn automatic capitals off; the others capitalize sentences.
    traits.autocapitalizationType = request.keyboardType == 3 || request.keyboardType == 7
                                        ? kAutocapitalizationNone
                                        : kAutocapitalizationSentences;
    // m_InputView takes the focus and m_EditView is what gets placed on screen. They are the same
    // object for multi-line text, but the one-line field sits inside its toolbar, so there the
    // toolbar is the edit view.
    if (m_Multiline)
    {
        m_TextView->SetText(m_InitialText);
        m_TextView->Traits() = traits;
        m_InputView = m_TextView.Get();
        m_EditView = m_TextView.Get();
    }
    else
    {
        m_TextField->SetText(m_InitialText);
        // The whole traits structure is replaced below, so the return key chosen by
        // UpdateInputHidden is carried over first.
        traits.returnKeyType = m_TextField->Traits().returnKeyType;
        m_TextField->Traits() = traits;
        m_TextField->SetPlaceholder(request.placeholder != nullptr ? request.placeholder : "");
        m_InputView = m_TextField.Get();
        m_EditView = m_FieldToolbar.Get();
    }
    // Depends on m_KeyboardType, which therefore has to be stored earlier in this method.
    ShouldHideInput(gHideInputRequested);
    // Reset only now, because the Hide call at the top sets m_Done and would otherwise make the
    // new session look finished.
    m_Done = false;
    m_Canceled = false;
    m_Active = true;
}

bool KeyboardDelegate::TextViewShouldBeginEditing(uikit::TextView* view)
{
    // The Done and Cancel bar is attached as editing begins, so the system shows it together with
    // the keyboard.
    if (view != nullptr)
        view->SetInputAccessoryView(m_ViewToolbar.Get());
    return true;
}

void KeyboardDelegate::Show()
{
    ShowUI();
}

// Common end of a session, whether it comes from a button, the return key, the engine or a new
// request. HideUI alone takes the controls away, and this adds the done flag.
void KeyboardDelegate::Hide()
{
    HideUI();
    m_Done = true;
}

// Adds the edit view while it is still hidden and then asks for focus, since an input outside a
// window cannot become first responder. The view turns visible later, when a keyboard notification
// reaches PositionInput with a real frame. Before the first SetKeyboardParams both pointers are
// null and nothing happens.
void KeyboardDelegate::ShowUI()
{
    if (m_EditView == nullptr || m_InputView == nullptr)
        return;
    // Focus changes can call back into this object, so a reference is held until the method
    // returns.
    uikit::Ref<KeyboardDelegate> keep(this);
    m_EditView->SetHidden(true);
    if (uikit::View* view = EngineView())
        view->AddSubview(m_EditView);
    m_InputView->BecomeFirstResponder();
}

// Resigning the text field can end its editing, and the observer set up in the constructor then
// calls TextInputDone. This method may therefore be entered again before it returns, and the
// reference held here keeps the object alive throughout.
void KeyboardDelegate::HideUI()
{
    uikit::Ref<KeyboardDelegate> keep(this);
    if (m_InputView != nullptr)
        m_InputView->ResignFirstResponder();
    if (m_EditView != nullptr)
    {
        m_EditView->RemoveFromSuperview();
        m_EditView->SetHidden(true);
    }
}

// The sender is unused because the end-of-editing block passes null where the Done button passes
// an item.
void KeyboardDelegate::TextInputDone(uikit::Object*)
{
    Hide();
}

void KeyboardDelegate::TextInputCancel(uikit::Object*)
{
    // Set before Hide, so that anything reading the text during the hide already gets the initial
    // text. A canceled session also ends up with m_Done set, so callers must check for cancel
    // separately.
    m_Canceled = true;
    Hide();
}

bool KeyboardDelegate::TextFieldShouldReturn(uikit::TextField*)
{
    Hide();
    return true;
}

// The replacement is accepted or refused as a whole: pasting a long text with one pictograph in it
// inserts nothing. Deletions arrive as an empty replacement and pass.
bool KeyboardDelegate::TextFieldShouldChange(uikit::TextField*, uikit::TextRange, const std::string& replacement)
{
    return !HasPictographicCharacter(foundation::UTF8ToUTF16(replacement));
}

// Hiding is granted only for keyboard types 0, 1, 2, 3 and 7. With type 4, for example, a request
// to hide leaves m_InputHidden false and the input stays visible.
void KeyboardDelegate::ShouldHideInput(bool hide)
{
    const int64_t type = m_KeyboardType;
    m_InputHidden = hide && (type == 0 || type == 1 || type == 2 || type == 3 || type == 7);
}

void KeyboardDelegate::UpdateInputHidden()
{
    if (gHideInputPending)
    {
        ShouldHideInput(gHideInputRequested);
        gHideInputPending = false;
    }
    // Hiding the field's toolbar also hides its Done button, so the return key takes over that
    // label.
    m_TextField->Traits().returnKeyType = m_InputHidden ? kReturnKeyDone : kReturnKeyDefault;
    if (m_EditView != nullptr)
        m_EditView->SetHidden(m_InputHidden);
    if (m_InputView != nullptr)
        m_InputView->SetHidden(m_InputHidden);
}

// Places the edit view against the keyboard's top edge y. For a one-line field with a 320-point
// wide keyboard at y 352 and a 20-point status bar, the toolbar goes to 352 - 64 - 20 = 268 and
// the field becomes 320 - 54 - 100 = 166 wide.
void KeyboardDelegate::PositionInput(const uikit::Rect& keyboard, double x, double y)
{
    if (m_EditView != nullptr)
    {
        if (m_Multiline)
        {
            const double height = QueryScreenDpi() > 300 ? 75 : 100;
            m_EditView->SetFrame({0, y - kToolbarHeight, keyboard.width, height});
        }
        else
        {
            const double statusBar = std::trunc(uikit::Application::Shared().StatusBarFrame().height);
            m_EditView->SetFrame({0, y - kToolbarHeight - statusBar, keyboard.width, kToolbarHeight});
            uikit::Rect field = m_TextField->Frame();
            field.width = keyboard.width - 54 - 100;
            m_TextField->SetFrame(field);
        }
    }
    m_Area = {x, y, keyboard.width, keyboard.height};
    // Comes after the frames are set, because this call makes the edit view visible again and it
    // should appear in its new place.
    UpdateInputHidden();
}

// With a keyboard area of {0, 352, 320, 216} and a visible toolbar at {0, 268, 320, 64}, the
// result is {0, 268, 320, 300}. With the input hidden it is the keyboard's area alone.
uikit::Rect KeyboardDelegate::QueryArea() const
{
    if (m_EditView != nullptr && !m_EditView->IsHidden())
        return uikit::RectUnion(m_Area, m_EditView->Frame());
    return m_Area;
}

// Returns false and leaves frame untouched when the notification, its user info or the end frame
// is missing. Converting from a null view means converting from window coordinates; without an
// engine view the frame is passed on unconverted.
bool KeyboardDelegate::EndFrameInView(uikit::Notification* notification, uikit::Rect& frame) const
{
    const uikit::Dictionary* info = notification != nullptr ? notification->UserInfoDictionary() : nullptr;
    const uikit::Rect* end = info != nullptr ? uikit::Unbox<uikit::Rect>(info->Get(uikit::kKeyboardFrameEndUserInfoKey))
                                             : nullptr;
    if (end == nullptr)
        return false;
    const uikit::View* view = EngineView();
    frame = view != nullptr ? view->ConvertRectFromView(*end, nullptr) : *end;
    return true;
}

void KeyboardDelegate::KeyboardDidShow(uikit::Notification* notification)
{
    uikit::Rect frame;
    // A keyboard that appears before any SetKeyboardParams has no input here to place, so it is
    // ignored.
    if (m_InputView == nullptr || !EndFrameInView(notification, frame))
        return;
    PositionInput(frame, frame.x, frame.y);
    m_Active = true;
}

void KeyboardDelegate::KeyboardWillHide(uikit::Notification*)
{
    SystemHideKeyboard();
}

void KeyboardDelegate::KeyboardDidChangeFrame(uikit::Notification* notification)
{
    m_Active = true;
    uikit::Rect frame;
    if (!EndFrameInView(notification, frame))
        return;
    const uikit::View* view = EngineView();
    const double height = view != nullptr ? view->Bounds().height : uikit::Screen::Main()->Bounds().height;
    // A keyboard whose top edge lies at or below the bottom of the view is off screen. In a view
    // 568 high, y 568 counts as hidden and y 352 as shown. SystemHideKeyboard then recomputes the
    // m_Active value set above.
    if (frame.y >= height)
        SystemHideKeyboard();
    else
        PositionInput(frame, frame.x, frame.y);
}

// Updates state after the system has taken the keyboard away, without resigning focus or setting
// m_Done. For multi-line text the edit view is the input itself, so the session stays active while
// it holds the focus. The cleared area makes QueryArea report an empty rectangle.
void KeyboardDelegate::SystemHideKeyboard()
{
    m_Active = m_EditView != nullptr && m_EditView->IsFirstResponder();
    if (m_EditView != nullptr)
        m_EditView->SetHidden(true);
    m_Area = uikit::Rect();
}

// Unlike m_InputView this is never null: before the first request m_Multiline is false and the
// text field is chosen.
uikit::TextInputView* KeyboardDelegate::CurrentInput() const
{
    if (m_Multiline)
        return m_TextView.Get();
    return m_TextField.Get();
}

void KeyboardDelegate::SetText(const std::string& text)
{
    uikit::TextInputView* input = CurrentInput();
    const IOSVersionFlags& flags = GetIOSVersionFlags();
    // These systems keep a stale marked range unless the whole text is replaced through the
    // selection.
    if (flags.isAtLeast70 && !flags.isAtLeast80)
    {
        // The replacement acts on the selection, so the selection has to span the whole document
        // first; otherwise the old text would remain around the new.
        input->SetSelectedRange(input->DocumentRange());
        input->ReplaceRange(input->SelectedRange(), text);
        return;
    }
    input->SetText(text);
}

// After a cancel the edits are discarded by answering with the text the session was opened with;
// the control itself is not changed back.
std::string KeyboardDelegate::GetText() const
{
    if (m_Canceled)
        return m_InitialText;
    return CurrentInput()->Text();
}

// Examines the leading UTF-16 units of each composed sequence and stops testing after the first
// hit. The ranges are broad, so plain symbols such as U+2122 count as pictographs too.
bool HasPictographicCharacter(std::u16string_view text)
{
    bool found = false;
    foundation::EnumerateComposedCharacterSequences(text,
                                                    [&found](std::u16string_view sequence)
                                                    {
                                                        if (found || sequence.empty())
                                                            return;
                                                        const uint32_t u = sequence[0];
                                                        if (InRange(u, 0xD800, 0xDBFF))
                                                        {
                                                            // A high surrogate without a following low one is
                                                            // malformed text and does not count as a pictograph.
                                                            if (sequence.size() < 2)
                                                                return;
                                                            const uint32_t low = sequence[1];
                                                            if (!InRange(low, 0xDC00, 0xDFFF))
                                                                return;
                                                            // Joins the surrogate pair. For D83D DE00 this is
                                                            // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which
                                                            // falls inside the range below.
                                                            const uint32_t codePoint =
                                                                0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                                                            found = InRange(codePoint, 0x1D000, 0x1F9FF);
                                                        }
                                                        else if (sequence.size() >= 2)
                                                            found = sequence[1] == 0x20E3 || InRange(u, 0x270A, 0x270D);
                                                        else
                                                            found = InRange(u, 0x2100, 0x27FF) ||
                                                                    InRange(u, 0x2900, 0x297F) ||
                                                                    InRange(u, 0x2B05, 0x2BFF);
                                                    });
    return found;
}

// ---- The engine's functions ------------------------------------------------------------

void OnScreenKeyboardOpen(int32_t type, int32_t autocorrection, bool multiline, bool secure, int32_t appearance,
                          const char* text, const char* placeholder)
{
    // Creates the instance if needed, but only prepares the session; OnScreenKeyboardShow has to
    // follow. Any nonzero autocorrection gives 0, and any appearance other than 1 gives 0.
    KeyboardRequest request;
    request.text = text;
    request.placeholder = placeholder;
    request.keyboardType = type;
    request.autocorrectionType = autocorrection == 0 ? 1 : 0;
    request.keyboardAppearance = appearance == 1 ? 1 : 0;
    request.multiline = multiline;
    request.secure = secure;
    KeyboardDelegate::Instance()->SetKeyboardParams(request);
}

// Does nothing before the instance exists, since there would be no request to show.
void OnScreenKeyboardShow()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Show();
}

void OnScreenKeyboardHide()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Hide();
}

// Creates the instance when absent, unlike show and hide. A later open replaces this text with its
// own.
void OnScreenKeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance()->SetText(text != nullptr ? text : "");
}

const char* OnScreenKeyboardGetText()
{
    // The static string keeps the characters alive after GetText's temporary result is gone.
    static std::string s_Text;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    s_Text = keyboard != nullptr ? keyboard->GetText() : std::string();
    return s_Text.c_str();
}

bool OnScreenKeyboardIsActive()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->Active();
}

bool OnScreenKeyboardIsDone()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->Done();
}

bool OnScreenKeyboardCanceled()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->Canceled();
}

// Takes effect at once during an active session. Otherwise the request waits in the globals, where
// SetKeyboardParams and the next PositionInput pick it up.
void OnScreenKeyboardSetHideInput(bool hide)
{
    gHideInputRequested = hide;
    gHideInputPending = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    if (keyboard != nullptr && keyboard->Active())
        keyboard->UpdateInputHidden();
}
