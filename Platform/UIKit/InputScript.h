#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/UIKit/Host.h"
#include "Platform/UIKit/UIKit.h"

// The headless host's script of touches, text, device turns, sensor readings and
// application events, one event a line, each at a display-refresh number (frame):
//
//   # a comment; blank lines are ignored
//   <frame> touch <began|moved|stationary|ended|cancelled> <finger> <x> <y> [key=value ...]
//           keys: force, maxforce, radius, tolerance, altitude, azimuth (numbers) and
//           type (direct, indirect or stylus); x and y in screen points
//   <frame> text "<text>"       typed into the first responder (\" \\ \n escapes)
//   <frame> delete              deletes backward in the first responder
//   <frame> orientation <0-6>   the device turns (5 face up, 6 face down)
//   <frame> accelerometer|gyro|gravity|user-acceleration <x> <y> <z>
//   <frame> attitude <x> <y> <z> <w>
//   <frame> location <latitude> <longitude> <altitude> <horizontal-accuracy> <vertical-accuracy>
//   <frame> heading <degrees>
//   <frame> app <resign|activate|background|foreground|memory-warning|terminate>
//   <frame> mouse <down|up> <button> <x> <y>   a mouse button (0 left, 1 right, 2 middle,
//                                          up to 6) pressed or released at a point
//   <frame> mouse move <x> <y>           the mouse moved to a point (screen points)
//   <frame> mouse wheel <x> <y>          the wheel turned by notches (y positive away
//                                          from the user)
//
// A script with mouse lines stands for a desktop with a mouse and no touch screen.
//
// The script comes from outside the program and is read strictly: frames in
// non-decreasing order, only the words above, finite numbers, fingers 0-9999 that begin
// before they move and end, at most kMaxFingersDown down at once, mouse buttons 0-6 that
// go down before they go up, lines of at most
// kMaxLineLength bytes, well-formed UTF-8 text. The first fault refuses the whole script
// with "input script line <n>: <reason>".
namespace uikit
{
struct ScriptEvent
{
    enum Kind
    {
        kTouch,
        kText,
        kDelete,
        kOrientation,
        kSensor,
        kApp,
        kMouse,
    };
    enum AppEvent
    {
        kResign,
        kActivate,
        kBackground,
        kForeground,
        kMemoryWarning,
        kTerminate,
    };
    int64_t frame = 0;
    Kind kind = kTouch;
    TouchInput touch;
    std::string text;
    int64_t orientation = 0;
    SensorEvent sensor;
    AppEvent app = kResign;
    DesktopInputEvent mouse; // a button is a key event of its "mouse N" name, at x, y
    int line = 0;
};

class InputScript
{
public:
    static constexpr size_t kMaxLineLength = 4096;
    static constexpr size_t kMaxScriptSize = 4 * 1024 * 1024;
    static constexpr int64_t kMaxFrame = 1000000000;
    static constexpr int64_t kMaxFinger = 9999;
    static constexpr size_t kMaxFingersDown = 128;
    static constexpr int64_t kMaxMouseButton = 6;

    // False (and no events) when the text is refused; error tells the line and reason.
    bool Parse(std::string_view text, std::string* error);
    bool ParseFile(const char* path, std::string* error);

    const std::vector<ScriptEvent>& Events() const { return m_Events; }
    bool Empty() const { return m_Events.empty(); }
    // Whether any line is a mouse line.
    bool HasMouse() const;
    // The last frame holding an event, or -1.
    int64_t LastFrame() const { return m_Events.empty() ? -1 : m_Events.back().frame; }

private:
    std::vector<ScriptEvent> m_Events;
};
} // namespace uikit
