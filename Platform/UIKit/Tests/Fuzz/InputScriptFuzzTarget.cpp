/*
 * Runs one input through the script parser and aborts the process when the result breaks a rule
 * that the code using the events relies on. A refused script must give an error with its line
 * prefix and leave no events. An accepted one is replayed event by event against the fingers and
 * buttons held so far, so order is checked as well as single values.
 */
#include "Platform/UIKit/Tests/Fuzz/InputScriptFuzzTarget.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Platform/Foundation/FoundationString.h"
#include "Platform/UIKit/InputScript.h"

void InputScriptFuzzInitialize() {}

namespace
{
// Aborts instead of using assert, so the checks also hold in builds that define NDEBUG.
void Check(bool holds)
{
    if (!holds)
        std::abort();
}
} // namespace

int InputScriptFuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    uikit::InputScript script;
    std::string error;
    // Searching with rfind from position 0 can match only at the start, which makes it a prefix
    // test.
    if (!script.Parse(text, &error))
    {
        // A refusal names the line and leaves no events.
        Check(error.rfind("input script line ", 0) == 0 && script.Empty());
        return 0;
    }
    // What the hosts are handed: frames in order, fingers and buttons that go down before
    // they move or come up, finite numbers, whole texts.
    int64_t last = 0;
    // Fingers and buttons now down. Began for finger 2 inserts it; a second Began before Ended or
    // Cancelled finds it there, insert answers false and the run aborts.
    std::set<int64_t> fingers;
    std::set<std::string> buttons;
    for (const uikit::ScriptEvent& event : script.Events())
    {
        // Equal frames pass, so several events may share one; since last starts at 0, a negative
        // frame aborts.
        Check(event.frame >= last && event.frame <= uikit::InputScript::kMaxFrame && event.line >= 1);
        last = event.frame;
        switch (event.kind)
        {
        case uikit::ScriptEvent::kTouch:
        {
            const uikit::TouchInput& touch = event.touch;
            Check(touch.finger >= 0 && touch.finger <= uikit::InputScript::kMaxFinger);
            Check(std::isfinite(touch.location.x) && std::isfinite(touch.location.y) && std::isfinite(touch.force));
            if (touch.phase == uikit::kTouchPhaseBegan)
                Check(fingers.insert(touch.finger).second && fingers.size() <= uikit::InputScript::kMaxFingersDown);
            else
            {
                Check(fingers.count(touch.finger) == 1);
                if (touch.phase == uikit::kTouchPhaseEnded || touch.phase == uikit::kTouchPhaseCancelled)
                    fingers.erase(touch.finger);
            }
            break;
        }
        case uikit::ScriptEvent::kText:
            Check(foundation::IsWellFormedUTF8(event.text.data(), event.text.size()));
            break;
        case uikit::ScriptEvent::kOrientation:
            Check(event.orientation >= 0 && event.orientation <= 6);
            break;
        case uikit::ScriptEvent::kSensor:
            // The count is checked before it bounds the loop over the values.
            Check(event.sensor.count >= 1 && event.sensor.count <= 5);
            for (int i = 0; i < event.sensor.count; ++i)
                Check(std::isfinite(event.sensor.values[i]));
            break;
        case uikit::ScriptEvent::kMouse:
            Check(std::isfinite(event.mouse.x) && std::isfinite(event.mouse.y));
            if (event.mouse.kind == uikit::DesktopInputEvent::kKey)
            {
                // The size test comes first so that index 6 exists: "mouse 3" passes, "mouse 7"
                // does not. A press must add the name and a release must remove it.
                Check(event.mouse.name.size() == 7 && event.mouse.name.rfind("mouse ", 0) == 0 &&
                      event.mouse.name[6] >= '0' && event.mouse.name[6] <= '6');
                Check(event.mouse.pressed ? buttons.insert(event.mouse.name).second : buttons.erase(event.mouse.name) == 1);
            }
            break;
        case uikit::ScriptEvent::kDelete:
        case uikit::ScriptEvent::kApp:
            break;
        }
    }
    Check(script.HasMouse() == [&] {
        for (const uikit::ScriptEvent& event : script.Events())
            if (event.kind == uikit::ScriptEvent::kMouse)
                return true;
        return false;
    }());
    return 0;
}
