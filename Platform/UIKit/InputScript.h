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
//
// The script comes from outside the program and is read strictly: frames in
// non-decreasing order, only the words above, finite numbers, fingers 0-9999 that begin
// before they move and end, at most kMaxFingersDown down at once, lines of at most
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

    // False (and no events) when the text is refused; error tells the line and reason.
    bool Parse(std::string_view text, std::string* error);
    bool ParseFile(const char* path, std::string* error);

    const std::vector<ScriptEvent>& Events() const { return m_Events; }
    bool Empty() const { return m_Events.empty(); }
    // The last frame holding an event, or -1.
    int64_t LastFrame() const { return m_Events.empty() ? -1 : m_Events.back().frame; }

private:
    std::vector<ScriptEvent> m_Events;
};
} // namespace uikit
