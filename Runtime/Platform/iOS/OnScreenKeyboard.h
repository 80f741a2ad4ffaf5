#pragma once

#include <cstdint>

#include "Runtime/Core/Strings/EngineString.h"

// The engine side of the on-screen keyboard: the native object behind one managed
// touch-screen keyboard, over the shell's keyboard functions (ShellCallbacks). Opening
// records the request; the shell shows the keyboard when it next repaints
// (ShellShowPendingKeyboard). Without a shell nothing opens and the queries answer
// empty text or false. Main thread only.
class KeyboardOnScreen
{
public:
    // Opens the keyboard. The shell takes keyboard types 0..7 and 0 or 1 for autocorrection
    // and appearance; a script's other values are passed as the default type (0) and as 1
    // for any non-zero flag.
    KeyboardOnScreen(const char* text, int32_t type, bool autocorrection, bool multiline, bool secure,
                     bool alternativeAppearance, const char* placeholder);

    EngineString GetText() const;
    void SetText(const char* text);
    bool IsActive() const;
    bool IsDone() const;
    bool WasCanceled() const;
    // true shows the keyboard, false hides it.
    void SetActive(bool active);
    // Needs no keyboard object.
    static void SetHideInput(bool hide);

    int32_t GetKeyboardType() const { return m_KeyboardType; }
    const EngineString& GetPlaceholder() const { return m_Placeholder; }
    bool GetAutocorrection() const { return m_Autocorrection; }
    bool GetMultiline() const { return m_Multiline; }
    bool GetSecure() const { return m_Secure; }
    bool GetAlternativeAppearance() const { return m_AlternativeAppearance; }

private:
    int32_t m_KeyboardType;
    EngineString m_Placeholder;
    bool m_Autocorrection;
    bool m_Multiline;
    bool m_Secure;
    bool m_AlternativeAppearance;
};

// The shell's repaint: shows the keyboard when one was opened since.
void ShowPendingKeyboard();
// A scene load operation starts: the keyboard goes away.
void HideKeyboard();
bool IsKeyboardShowPending();
