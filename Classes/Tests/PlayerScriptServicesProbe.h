#pragma once

// What scripts see of the player's services, asked through the managed engine API the way
// a script would (its internal calls resolved by name in the running player).

#include <string>
#include <vector>

namespace System
{
class Object;
}
namespace aot
{
struct Class;
}

namespace player_script_probe
{
// The object model as scripts use it every frame: the first component of the game object
// through the fast path, its game object, messages nobody receives. "ok" or what failed.
std::string ObjectModelCalls(System::Object* gameObjectWrapper);
// Transforms as scripts move them every frame, and a rectangle transform's layout values,
// through the player's own bindings. "ok" or what failed.
std::string TransformCalls(System::Object* gameObjectWrapper, System::Object* rectTransformWrapper);
// The canvas renderer's vertex streams and a text generator through the player's own
// bindings (the text generator generates nothing yet). "ok" or what failed.
std::string CanvasAndTextCalls();

// The UI framework on real objects: an event trigger found up the hierarchy and skipped
// while disabled, an event system and its input module added as scripts add them (their
// engine messages make the system current and list the module). "ok" or what failed.
std::string UiEventsBuild();
// After a player frame: the event system's update chose the input module.
std::string UiEventsAfterFrame();
// Destroys the UI objects; "ok" when the system stopped being current.
std::string UiEventsTearDown();

// The UI framework's rebuild on real objects: a probe graphic added under the canvas on
// `canvasObject`, on `graphicObject` (a rectangle transform and a canvas renderer), queued
// for its first rebuild. After a player frame the canvases' will-render notification has
// run the graphic pass: its mesh and material reached the renderer. "ok" or what failed.
std::string UiGraphicsBuild(System::Object* canvasObject, System::Object* graphicObject);
std::string UiGraphicsAfterFrame();
// A vertical group with two sized children, and a canvas scaler on a canvas object: the
// player's frame places the children and scales the canvas.
std::string UiLayoutBuild(System::Object* canvasObject, System::Object* columnObject, System::Object* firstChild, System::Object* secondChild);
std::string UiLayoutAfterFrame();
// The probe graphic's class, for the test's game image.
aot::Class* ProbeQuadClass();

// Input.touches: "fingerId:phase" per touch.
std::vector<std::string> Touches();
// What Input.GetTouch raises for the index: "Class: message", or "" when nothing.
std::string GetTouchError(int index);
// Input.location.Start() with its defaults.
void StartLocation();
// Adds a managed log handler that writes "type:message" for every message it hears.
void AddLogRecorder();
std::vector<std::string>& HeardLog();
// Debug.LogWarning from a script.
void LogWarningFromScript(const char* text);
// Random.Range over floats and integers.
float RandomRange(float minimum, float maximum);
int RandomRange(int minimum, int maximum);
// PlayerPrefs through the managed class.
void SetPreference(const char* key, const char* value);
std::string GetPreference(const char* key);
// SceneManager.GetActiveScene's handle and name ("" for null).
int ActiveSceneHandle();
std::string ActiveSceneName();
// Application.get_platform and SystemInfo.operatingSystem.
int Platform();
int ActiveColorSpace();
// NotificationServices.localNotifications: "alertBody@fireDate" per notification (the date
// in seconds since 2001-01-01 UTC).
std::vector<std::string> LocalNotifications();
// Display.displays' length; handlers counting Display.onDisplaysUpdated and the banner's
// loaded notification.
int DisplayCount();
void CountShellNotifications();
int DisplayUpdates();
int BannerLoads();
// Quaternion.Euler, eulerAngles, Lerp and Inverse as scripts call them at start-up: "ok" or
// what failed.
std::string QuaternionCalls();
// new AnimationCurve(keys at times 2, NaN and 1) and new Gradient(); the native record is
// the object's first field. ReleaseByFinalizer runs the finalizer's release twice, as a
// finalizer that is run again would.
System::Object* NewCurve();
System::Object* NewGradient();
void ReleaseByFinalizer(System::Object* curveOrGradient);
// iOS.Device.generation.
int DeviceGeneration();
std::string OperatingSystem();
} // namespace player_script_probe
