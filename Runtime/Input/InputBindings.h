#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed TalvoEngine.Input's internal calls: the input manager's keys,
// mouse and axes and the touch table's touches. Without a manager or table they answer
// nothing pressed, zero and no touches. Booleans leave as 0 or 1.

extern const char* const kInvalidKeyCodeError;     // "Invalid KeyCode enum."
extern const char* const kInvalidMouseButtonError; // "Invalid mouse button index."
extern const char* const kTouchIndexError;         // "Index out of bounds."

// Key codes 1 to 569; 0 is false; anything else raises kInvalidKeyCodeError.
int32_t Input_CUSTOM_GetKeyDownInt(int32_t key);
float Input_CUSTOM_GetAxis(ScriptingStringRef axisName);
float Input_CUSTOM_GetAxisRaw(ScriptingStringRef axisName);
int32_t Input_CUSTOM_GetButtonDown(ScriptingStringRef buttonName);
// Buttons 0 to 6; any other index raises kInvalidMouseButtonError.
int32_t Input_CUSTOM_GetMouseButton(int32_t button);
int32_t Input_CUSTOM_GetMouseButtonDown(int32_t button);
int32_t Input_CUSTOM_GetMouseButtonUp(int32_t button);
// (x, y, 0) in screen pixels.
void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* value);
void Input_CUSTOM_INTERNAL_get_mouseScrollDelta(Vector2f* value);
int32_t Input_CUSTOM_get_mousePresent();
int32_t Input_CUSTOM_get_touchCount();
// Raises kTouchIndexError for an index below 0 or not below the touch count.
void Input_CUSTOM_INTERNAL_CALL_GetTouch(int32_t index, Touch* value);
void Input_CUSTOM_set_imeCompositionMode(int32_t mode);
ScriptingStringRef Input_CUSTOM_get_compositionString();
void Input_CUSTOM_INTERNAL_set_compositionCursorPos(const Vector2f* value);

// Records the request in the platform motion state; the shell starts its updates from it.
void LocationService_CUSTOM_Start(ScriptingObjectRef self, float desiredAccuracyInMeters, float updateDistanceInMeters);
