/*
 * Gives a managed keyboard object its native partner and turns the managed calls into calls on it.
 * The constructor helper allocates a KeyboardOnScreen and stores its pointer in the managed
 * object; later calls read that pointer back, and Destroy clears and frees it. Text and state are
 * fetched through the native object at each call, not kept here. Hiding the input field goes to a
 * static setter and needs no object.
 */
#include "Runtime/Platform/iOS/KeyboardBindings.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Scripting/InternalCallConventions.h"

namespace
{
// A keyboard object without its record (or none at all) is no error: the queries answer
// "" or false and the changes do nothing.
KeyboardOnScreen* KeyboardOf(ScriptingObjectRef self)
{
    return GetHandleRecord<KeyboardOnScreen>(self);
}
} // namespace

void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(ScriptingObjectRef self,
                                                                               const KeyboardConstructorArguments* arguments,
                                                                               ScriptingStringRef text,
                                                                               ScriptingStringRef placeholder)
{
    // Both checks come before the allocation, since raising after it would leave a keyboard that
    // nobody frees.
    RaiseIfNullArgument(self);
    RaiseIfNullArgument(arguments);
    // Creating the object already asks the shell to open the keyboard. The temporary strings last
    // until the end of this statement, long enough for the constructor, which copies the
    // placeholder and only passes the text on.
    KeyboardOnScreen* keyboard = TALVO_NEW(KeyboardOnScreen, kMemInput)(
        ScriptingStringToUTF8(text).c_str(), static_cast<int32_t>(arguments->keyboardType), arguments->autocorrection != 0,
        arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0, ScriptingStringToUTF8(placeholder).c_str());
    // A constructor run again on the same object must not lose the first keyboard.
    if (KeyboardOnScreen* previous = GetHandleRecord<KeyboardOnScreen>(self))
        TALVO_DELETE(previous, kMemInput);
    // Overwrites the pointer just freed, if there was one.
    SetHandleRecord(self, keyboard);
}

void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectRef self)
{
    if (KeyboardOnScreen* keyboard = GetHandleRecord<KeyboardOnScreen>(self))
    {
        // Cleared before the delete, so a second Destroy finds null and does nothing.
        SetHandleRecord(self, nullptr);
        TALVO_DELETE(keyboard, kMemInput);
    }
}

ScriptingStringRef TouchScreenKeyboard_CUSTOM_get_text(ScriptingObjectRef self)
{
    const KeyboardOnScreen* keyboard = KeyboardOf(self);
    const EngineString text = keyboard != nullptr ? keyboard->GetText() : EngineString();
    return ScriptingStringNewWithLength(text.c_str(), text.size());
}

void TouchScreenKeyboard_CUSTOM_set_text(ScriptingObjectRef self, ScriptingStringRef text)
{
    if (KeyboardOnScreen* keyboard = KeyboardOf(self))
        keyboard->SetText(ScriptingStringToUTF8(text).c_str());
}

void TouchScreenKeyboard_CUSTOM_set_hideInput(int32_t hide)
{
    KeyboardOnScreen::SetHideInput(hide != 0);
}

int32_t TouchScreenKeyboard_CUSTOM_get_active(ScriptingObjectRef self)
{
    const KeyboardOnScreen* keyboard = KeyboardOf(self);
    // The null test and the query together choose between 1 and 0, so a missing keyboard answers
    // 0.
    return keyboard != nullptr && keyboard->IsActive() ? 1 : 0;
}

void TouchScreenKeyboard_CUSTOM_set_active(ScriptingObjectRef self, int32_t active)
{
    if (KeyboardOnScreen* keyboard = KeyboardOf(self))
        keyboard->SetActive(active != 0);
}

int32_t TouchScreenKeyboard_CUSTOM_get_done(ScriptingObjectRef self)
{
    const KeyboardOnScreen* keyboard = KeyboardOf(self);
    return keyboard != nullptr && keyboard->IsDone() ? 1 : 0;
}

int32_t TouchScreenKeyboard_CUSTOM_get_wasCanceled(ScriptingObjectRef self)
{
    const KeyboardOnScreen* keyboard = KeyboardOf(self);
    return keyboard != nullptr && keyboard->WasCanceled() ? 1 : 0;
}
