#pragma once

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed TalvoEngine.TouchScreenKeyboard's internal calls: the managed
// object's first field holds its KeyboardOnScreen. Once Destroy has run (or before the
// constructor did), and for a null object, the text is empty, the flags false and the
// changes do nothing.

// The managed argument record: five 32-bit words, booleans as 0 or 1.
struct KeyboardConstructorArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(ScriptingObjectRef self,
                                                                               const KeyboardConstructorArguments* arguments,
                                                                               ScriptingStringRef text,
                                                                               ScriptingStringRef placeholder);
void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectRef self);
ScriptingStringRef TouchScreenKeyboard_CUSTOM_get_text(ScriptingObjectRef self);
void TouchScreenKeyboard_CUSTOM_set_text(ScriptingObjectRef self, ScriptingStringRef text);
void TouchScreenKeyboard_CUSTOM_set_hideInput(int32_t hide);
int32_t TouchScreenKeyboard_CUSTOM_get_active(ScriptingObjectRef self);
void TouchScreenKeyboard_CUSTOM_set_active(ScriptingObjectRef self, int32_t active);
int32_t TouchScreenKeyboard_CUSTOM_get_done(ScriptingObjectRef self);
int32_t TouchScreenKeyboard_CUSTOM_get_wasCanceled(ScriptingObjectRef self);
