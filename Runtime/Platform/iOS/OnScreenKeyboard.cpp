/*
 * Forwards keyboard requests to the shell's callbacks, testing each for null before the call.
 * Constructing a KeyboardOnScreen opens the keyboard and sets a file-wide flag;
 * ShowPendingKeyboard later finds the flag, asks for the keyboard to be shown and clears it. Text
 * and state are not cached, and the callbacks get no object, so all KeyboardOnScreen objects read
 * and change the same shell keyboard.
 */
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"

#include "Runtime/Platform/iOS/ShellCallbacks.h"

namespace
{
// Set by the constructor and cleared only by ShowPendingKeyboard, so several openings before one
// repaint lead to a single show.
bool gKeyboardShowPending = false;

// The shell's keyboard maps types 0..7 only.
int32_t KeyboardTypeForShell(int32_t type)
{
    // 7 passes unchanged, while 8 and -1 both become 0.
    return type >= 0 && type <= 7 ? type : 0;
}

bool AskShell(bool (*query)())
{
    return query != nullptr && query();
}
} // namespace

KeyboardOnScreen::KeyboardOnScreen(const char* text, int32_t type, bool autocorrection, bool multiline, bool secure,
                                   bool alternativeAppearance, const char* placeholder)
    : m_KeyboardType(KeyboardTypeForShell(type)), m_Placeholder(placeholder != nullptr ? placeholder : ""),
      m_Autocorrection(autocorrection), m_Multiline(multiline), m_Secure(secure),
      m_AlternativeAppearance(alternativeAppearance)
{
    const ShellCallbacks& shell = GetShellCallbacks();
    if (shell.keyboardOpen != nullptr)
        shell.keyboardOpen(m_KeyboardType, m_Autocorrection ? 1 : 0, m_Multiline, m_Secure,
                           m_AlternativeAppearance ? 1 : 0, text, m_Placeholder.c_str());
    // Set even without an open callback; ShowPendingKeyboard tests its own callback.
    gKeyboardShowPending = true;
}

EngineString KeyboardOnScreen::GetText() const
{
    const ShellCallbacks& shell = GetShellCallbacks();
    const char* text = shell.keyboardGetText != nullptr ? shell.keyboardGetText() : nullptr;
    // A null answer is replaced first, because a string can't be built from a null pointer.
    return EngineString(text != nullptr ? text : "");
}

void KeyboardOnScreen::SetText(const char* text)
{
    if (GetShellCallbacks().keyboardSetText != nullptr)
        GetShellCallbacks().keyboardSetText(text != nullptr ? text : "");
}

bool KeyboardOnScreen::IsActive() const
{
    return AskShell(GetShellCallbacks().keyboardIsActive);
}

bool KeyboardOnScreen::IsDone() const
{
    return AskShell(GetShellCallbacks().keyboardIsDone);
}

bool KeyboardOnScreen::WasCanceled() const
{
    return AskShell(GetShellCallbacks().keyboardCanceled);
}

void KeyboardOnScreen::SetActive(bool active)
{
    const ShellCallbacks& shell = GetShellCallbacks();
    // Both callbacks have the same signature, so one pointer and one null test serve either
    // change.
    void (*change)() = active ? shell.keyboardShow : shell.keyboardHide;
    if (change != nullptr)
        change();
}

void KeyboardOnScreen::SetHideInput(bool hide)
{
    if (GetShellCallbacks().keyboardSetHideInput != nullptr)
        GetShellCallbacks().keyboardSetHideInput(hide);
}

void ShowPendingKeyboard()
{
    if (!gKeyboardShowPending)
        return;
    if (GetShellCallbacks().keyboardShow != nullptr)
        GetShellCallbacks().keyboardShow();
    // Cleared even when there is no show callback, so the request is not carried over to later
    // repaints.
    gKeyboardShowPending = false;
}

void HideKeyboard()
{
    if (GetShellCallbacks().keyboardHide != nullptr)
        GetShellCallbacks().keyboardHide();
}

bool IsKeyboardShowPending()
{
    return gKeyboardShowPending;
}
