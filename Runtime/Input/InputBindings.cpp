#include "Runtime/Input/InputBindings.h"

#include "Runtime/Input/InputManager.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

const char* const kInvalidKeyCodeError = "Invalid KeyCode enum.";
const char* const kInvalidMouseButtonError = "Invalid mouse button index.";
const char* const kTouchIndexError = "Index out of bounds.";

namespace
{
int32_t Out(bool value)
{
    return value ? 1 : 0;
}

void CheckMouseButton(int32_t button)
{
    if (button < 0 || button >= kMouseButtonCount)
        RaiseArgumentException("%s", kInvalidMouseButtonError);
}
} // namespace

int32_t Input_CUSTOM_GetKeyDownInt(int32_t key)
{
    if (key == kKeyNone)
        return 0;
    if (key < 0 || key >= kKeyCodeCount)
        RaiseArgumentException("%s", kInvalidKeyCodeError);
    const InputManager* input = GetInputManager();
    return Out(input != nullptr && input->GetKeyDown(key));
}

float Input_CUSTOM_GetAxis(ScriptingStringRef axisName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxis(ScriptingStringToUTF8(axisName).c_str()) : 0.0f;
}

float Input_CUSTOM_GetAxisRaw(ScriptingStringRef axisName)
{
    const InputManager* input = GetInputManager();
    return input != nullptr ? input->GetAxisRaw(ScriptingStringToUTF8(axisName).c_str()) : 0.0f;
}

int32_t Input_CUSTOM_GetButtonDown(ScriptingStringRef buttonName)
{
    const InputManager* input = GetInputManager();
    return Out(input != nullptr && input->GetButtonDown(ScriptingStringToUTF8(buttonName).c_str()));
}

int32_t Input_CUSTOM_GetMouseButton(int32_t button)
{
    CheckMouseButton(button);
    const InputManager* input = GetInputManager();
    return Out(input != nullptr && input->GetMouseButton(button));
}

int32_t Input_CUSTOM_GetMouseButtonDown(int32_t button)
{
    CheckMouseButton(button);
    const InputManager* input = GetInputManager();
    return Out(input != nullptr && input->GetMouseButtonDown(button));
}

int32_t Input_CUSTOM_GetMouseButtonUp(int32_t button)
{
    CheckMouseButton(button);
    const InputManager* input = GetInputManager();
    return Out(input != nullptr && input->GetMouseButtonUp(button));
}

void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* value)
{
    const InputManager* input = GetInputManager();
    const Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f(0.0f, 0.0f);
    *value = Vector3f(position.x, position.y, 0.0f);
}

void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector2f* value)
{
    const InputManager* input = GetInputManager();
    *value = input != nullptr ? input->GetMouseScrollDelta() : Vector2f(0.0f, 0.0f);
}

int32_t Input_CUSTOM_get_mousePresent()
{
    const TouchTable* touches = GetTouchTable();
    return Out(touches != nullptr && touches->IsMousePresent());
}

int32_t Input_CUSTOM_get_touchCount()
{
    const TouchTable* touches = GetTouchTable();
    return touches != nullptr ? touches->GetTouchCount() : 0;
}

void Input_CUSTOM_INTERNAL_CALL_GetTouch(int32_t index, Touch* value)
{
    const TouchTable* touches = GetTouchTable();
    if (index < 0 || touches == nullptr || index >= touches->GetTouchCount())
        RaiseArgumentException("%s", kTouchIndexError);
    if (!touches->GetTouch(index, *value))
        RaiseTalvoException("Internal error.");
}

void Input_CUSTOM_set_imeCompositionMode(int32_t mode)
{
    if (InputManager* input = GetInputManager())
        input->SetIMECompositionMode(mode);
}

ScriptingStringRef Input_CUSTOM_get_compositionString()
{
    const InputManager* input = GetInputManager();
    return ScriptingStringNew(input != nullptr ? input->GetCompositionString().c_str() : "");
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    if (InputManager* input = GetInputManager())
        input->SetCompositionCursorPos(*value);
}

void LocationService_CUSTOM_Start(ScriptingObjectRef self, float desiredAccuracyInMeters, float updateDistanceInMeters)
{
    PlatformMotionState& state = GetPlatformMotionState();
    state.desiredAccuracy = desiredAccuracyInMeters;
    state.updateDistance = updateDistanceInMeters;
    state.locationRequested = true;
    const ShellCallbacks& shell = GetShellCallbacks();
    if (shell.locationSetDesiredAccuracy != nullptr)
        shell.locationSetDesiredAccuracy(desiredAccuracyInMeters);
    if (shell.locationSetDistanceFilter != nullptr)
        shell.locationSetDistanceFilter(updateDistanceInMeters);
    if (shell.locationStart != nullptr)
        shell.locationStart();
}
