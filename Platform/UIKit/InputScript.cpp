/*
 * Turns the text of an input script into a list of events, or refuses the whole text at its first
 * fault. Each line is split into words, then its frame number and event name decide how the
 * remaining words are read. Fingers and mouse buttons that are down are tracked from line to line,
 * so an event that contradicts an earlier one is refused. Events gather in a local list that
 * replaces the stored one only after the last line has passed.
 */
#include "Platform/UIKit/InputScript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "Platform/Foundation/FoundationString.h"
#include "Platform/Foundation/FoundationText.h"

namespace uikit
{
namespace
{
// Splits a line into words; a word starting with '"' runs to the closing quote with the
// escapes \" \\ \n. False for an unclosed quote or an unknown escape.
bool SplitScriptWords(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted)
{
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // Blanks at the end of the line must not produce an empty word.
        if (i >= line.size())
            break;
        // A quote opens quoted text only at the start of a word; in the middle of a bare word it
        // is an ordinary character.
        if (line[i] == '"')
        {
            std::string word;
            ++i;
            bool closed = false;
            while (i < line.size())
            {
                const char c = line[i++];
                if (c == '"')
                {
                    closed = true;
                    break;
                }
                if (c == '\\')
                {
                    // A backslash as the last character has nothing to escape.
                    if (i >= line.size())
                        return false;
                    const char e = line[i++];
                    if (e == '"' || e == '\\')
                        word.push_back(e);
                    else if (e == 'n')
                        word.push_back('\n');
                    else
                        return false;
                }
                else
                    word.push_back(c);
            }
            // A closing quote must be followed by a blank or the end of the line, so "a"b is
            // refused and not read as two words.
            if (!closed || (i < line.size() && line[i] != ' ' && line[i] != '\t'))
                return false;
            // The word may be empty here, from "", whereas a bare word has at least one character.
            words.push_back(std::move(word));
            quoted.push_back(true);
            continue;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        words.emplace_back(line.substr(start, i - start));
        quoted.push_back(false);
    }
    return true;
}

// A finite decimal number: digits, sign, point and exponent only (no "nan", "inf", hex).
bool ParseScriptNumber(const std::string& word, double& out)
{
    if (word.empty() || word.size() > 64)
        return false;
    // strtod alone would also take "nan", "inf" and hexadecimal, so the characters are filtered
    // first.
    for (char c : word)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    out = std::strtod(word.c_str(), &end);
    // The filter lets through strings that are not numbers. In "1-2" strtod stops after the 1, so
    // end falls short of the word's end; "1e999" is consumed whole but overflows to infinity. Both
    // are refused.
    return end == word.c_str() + word.size() && std::isfinite(out);
}

// Digits only, so a sign is refused and a negative number cannot get in. Both bounds are
// inclusive. At most 18 digits are taken, and the largest such number still fits in 64 bits, so
// strtoll cannot overflow.
bool ParseScriptInteger(const std::string& word, int64_t low, int64_t high, int64_t& out)
{
    if (word.empty() || word.size() > 18)
        return false;
    for (char c : word)
        if (c < '0' || c > '9')
            return false;
    out = std::strtoll(word.c_str(), nullptr, 10);
    return out >= low && out <= high;
}

const std::map<std::string, int64_t>& TouchPhases()
{
    static const std::map<std::string, int64_t> phases = {
        {"began", kTouchPhaseBegan},       {"moved", kTouchPhaseMoved},          {"stationary", kTouchPhaseStationary},
        {"ended", kTouchPhaseEnded},       {"cancelled", kTouchPhaseCancelled},
    };
    return phases;
}
} // namespace

bool InputScript::Parse(std::string_view text, std::string* error)
{
    // Old events go first, so a refused script leaves the list empty and not with the previous
    // script's events.
    m_Events.clear();
    std::vector<ScriptEvent> events;
    // Presence of the key is what counts; the stored value is never read.
    std::map<int64_t, bool> down; // fingers down
    // One slot for each button from 0 to kMaxMouseButton. The range check on the parsed button
    // keeps the index inside.
    bool buttonsDown[kMaxMouseButton + 1] = {};
    int64_t lastFrame = 0;
    int lineNumber = 0;

    auto fail = [&](const std::string& why) {
        if (error != nullptr)
            *error = "input script line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };

    if (text.size() > kMaxScriptSize)
        return fail("the script is larger than 4 MiB");
    size_t position = 0;
    while (position < text.size())
    {
        ++lineNumber;
        size_t end = text.find('\n', position);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(position, end - position);
        // Steps over the newline. For the last line without one, position ends up past the size
        // and the loop stops; a newline at the very end adds no extra line.
        position = end + 1;
        // Accepts CRLF files. The carriage return is dropped before the length check, so it does
        // not count towards the limit.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > kMaxLineLength)
            return fail("line longer than 4096 bytes");
        // Checked before splitting, so words taken from the line and quoted in messages come from
        // well-formed text.
        if (!foundation::IsWellFormedUTF8(line.data(), line.size()))
            return fail("not UTF-8");
        std::vector<std::string> words;
        std::vector<bool> quoted;
        if (!SplitScriptWords(line, words, quoted))
            return fail("malformed quoted text");
        // A quoted first word starting with # is not a comment; it goes on to the frame check and
        // fails there.
        if (words.empty() || (!quoted[0] && words[0][0] == '#'))
            continue;

        ScriptEvent event;
        event.line = lineNumber;
        if (quoted[0] || !ParseScriptInteger(words[0], 0, kMaxFrame, event.frame))
            return fail("expected a frame number, found '" + words[0] + "'");
        // Equal frames are allowed, so several events can share one frame. LastFrame relies on
        // this order when it takes the frame of the last event.
        if (event.frame < lastFrame)
            return fail("frame " + words[0] + " comes before frame " + std::to_string(lastFrame));
        lastFrame = event.frame;
        if (words.size() < 2 || quoted[1])
            return fail("expected an event after the frame");
        const std::string& kind = words[1];
        // Words after the frame and the event name. The size check above keeps the subtraction
        // from wrapping.
        const size_t argumentCount = words.size() - 2;
        // Only text takes a quoted argument. Refusing the others here lets the branches below
        // ignore quoting.
        for (size_t i = 2; i < words.size(); ++i)
            if (quoted[i] && kind != "text")
                return fail("unexpected quoted text");

        if (kind == "touch")
        {
            event.kind = ScriptEvent::kTouch;
            // Four arguments mean at least six words, so words[2] to words[5] exist. Anything from
            // words[6] on is an optional key=value pair.
            if (argumentCount < 4)
                return fail("touch needs a phase, a finger, x and y");
            auto phase = TouchPhases().find(words[2]);
            if (phase == TouchPhases().end())
                return fail("unknown touch phase '" + words[2] + "'");
            event.touch.phase = phase->second;
            if (!ParseScriptInteger(words[3], 0, kMaxFinger, event.touch.finger))
                return fail("finger must be a whole number from 0 to 9999");
            if (!ParseScriptNumber(words[4], event.touch.location.x) || !ParseScriptNumber(words[5], event.touch.location.y))
                return fail("touch position must be two numbers");
            for (size_t i = 6; i < words.size(); ++i)
            {
                // Split at the first equals sign. In "force=1=2" the value is "1=2", which then
                // fails as a number.
                const size_t equals = words[i].find('=');
                if (equals == std::string::npos)
                    return fail("expected key=value, found '" + words[i] + "'");
                const std::string key = words[i].substr(0, equals), value = words[i].substr(equals + 1);
                // Handled before the number is parsed, because its value is a name.
                if (key == "type")
                {
                    if (value == "direct")
                        event.touch.type = kTouchTypeDirect;
                    else if (value == "indirect")
                        event.touch.type = kTouchTypeIndirect;
                    else if (value == "stylus")
                        event.touch.type = kTouchTypeStylus;
                    else
                        return fail("unknown touch type '" + value + "'");
                    continue;
                }
                double number;
                if (!ParseScriptNumber(value, number))
                    return fail("'" + key + "' needs a number");
                // A key given twice keeps its last value.
                if (key == "force")
                    event.touch.force = number;
                else if (key == "maxforce")
                    event.touch.maximumForce = number;
                else if (key == "radius")
                    event.touch.radius = number;
                else if (key == "tolerance")
                    event.touch.radiusTolerance = number;
                else if (key == "altitude")
                    event.touch.altitude = number;
                else if (key == "azimuth")
                    event.touch.azimuth = number;
                else
                    return fail("unknown touch key '" + key + "'");
            }
            // The finger's state is changed only after the whole line has been read. A finger must
            // begin before any other phase, and cannot begin again until it has ended or been
            // cancelled.
            const bool isDown = down.count(event.touch.finger) != 0;
            if (event.touch.phase == kTouchPhaseBegan)
            {
                if (isDown)
                    return fail("finger " + words[3] + " is already down");
                // With 128 fingers down the next one is refused, until one of them ends or is
                // cancelled.
                if (down.size() >= kMaxFingersDown)
                    return fail("more than 128 fingers down");
                down[event.touch.finger] = true;
            }
            else
            {
                if (!isDown)
                    return fail("finger " + words[3] + " is not down");
                // Moved and stationary leave the finger down. Fingers still down when the script
                // ends are accepted.
                if (event.touch.phase == kTouchPhaseEnded || event.touch.phase == kTouchPhaseCancelled)
                    down.erase(event.touch.finger);
            }
        }
        else if (kind == "text")
        {
            event.kind = ScriptEvent::kText;
            // The count is tested first, so quoted[2] is read only when it exists. An empty quoted
            // text is accepted.
            if (argumentCount != 1 || !quoted[2])
                return fail("text needs one quoted text");
            event.text = words[2];
        }
        else if (kind == "delete")
        {
            event.kind = ScriptEvent::kDelete;
            if (argumentCount != 0)
                return fail("delete takes nothing");
        }
        else if (kind == "orientation")
        {
            event.kind = ScriptEvent::kOrientation;
            if (argumentCount != 1 || !ParseScriptInteger(words[2], 0, 6, event.orientation))
                return fail("orientation needs a number from 0 to 6");
        }
        else if (kind == "app")
        {
            event.kind = ScriptEvent::kApp;
            static const std::map<std::string, ScriptEvent::AppEvent> kAppEvents = {
                {"resign", ScriptEvent::kResign},
                {"activate", ScriptEvent::kActivate},
                {"background", ScriptEvent::kBackground},
                {"foreground", ScriptEvent::kForeground},
                {"memory-warning", ScriptEvent::kMemoryWarning},
                {"terminate", ScriptEvent::kTerminate},
            };
            // A wrong number of arguments is turned into "not found", so words[2] is not touched
            // and both faults share one message.
            auto found = argumentCount == 1 ? kAppEvents.find(words[2]) : kAppEvents.end();
            if (found == kAppEvents.end())
                return fail("app needs resign, activate, background, foreground, memory-warning or terminate");
            event.app = found->second;
        }
        else if (kind == "mouse")
        {
            event.kind = ScriptEvent::kMouse;
            // With no argument the action is empty, matches nothing below and gets the message
            // listing the valid actions.
            const std::string action = argumentCount >= 1 ? words[2] : std::string();
            if (action == "down" || action == "up")
            {
                int64_t button = 0;
                if (argumentCount != 4 || !ParseScriptInteger(words[3], 0, kMaxMouseButton, button))
                    return fail("mouse " + action + " needs a button from 0 to 6, x and y");
                if (!ParseScriptNumber(words[4], event.mouse.x) || !ParseScriptNumber(words[5], event.mouse.y))
                    return fail("mouse position must be two numbers");
                event.mouse.kind = DesktopInputEvent::kKey;
                // Built from the parsed number and not the written word, so button 01 also becomes
                // "mouse 1".
                event.mouse.name = "mouse " + std::to_string(button);
                event.mouse.pressed = action == "down";
                // Equal states mean the line changes nothing: a second down without an up between,
                // or an up for a button that is not down.
                if (buttonsDown[button] == event.mouse.pressed)
                    return fail("mouse button " + words[3] + (event.mouse.pressed ? " is already down" : " is not down"));
                buttonsDown[button] = event.mouse.pressed;
            }
            else if (action == "move" || action == "wheel")
            {
                if (argumentCount != 3 || !ParseScriptNumber(words[3], event.mouse.x) ||
                    !ParseScriptNumber(words[4], event.mouse.y))
                    return fail("mouse " + action + " needs two numbers");
                // Both actions use the same two fields: a point for move, an amount of turning for
                // wheel.
                event.mouse.kind = action == "move" ? DesktopInputEvent::kMove : DesktopInputEvent::kWheel;
            }
            else
                return fail("mouse needs down, up, move or wheel");
        }
        else
        {
            // Each sensor name maps to its kind and the number of values it needs. The count also
            // bounds the writes into event.sensor.values, so a new entry must fit that array.
            static const std::map<std::string, std::pair<SensorEvent::Kind, int>> kSensors = {
                {"accelerometer", {SensorEvent::kAccelerometer, 3}},
                {"gyro", {SensorEvent::kGyro, 3}},
                {"gravity", {SensorEvent::kGravity, 3}},
                {"user-acceleration", {SensorEvent::kUserAcceleration, 3}},
                {"attitude", {SensorEvent::kAttitude, 4}},
                {"location", {SensorEvent::kLocation, 5}},
                {"heading", {SensorEvent::kHeading, 1}},
            };
            // The last branch, so a name that is no sensor is an unknown event.
            auto sensor = kSensors.find(kind);
            if (sensor == kSensors.end())
                return fail("unknown event '" + kind + "'");
            event.kind = ScriptEvent::kSensor;
            event.sensor.kind = sensor->second.first;
            event.sensor.count = sensor->second.second;
            if (argumentCount != static_cast<size_t>(event.sensor.count))
                return fail(kind + " needs " + std::to_string(event.sensor.count) + " numbers");
            for (int i = 0; i < event.sensor.count; ++i)
                if (!ParseScriptNumber(words[2 + i], event.sensor.values[i]))
                    return fail(kind + " needs " + std::to_string(event.sensor.count) + " numbers");
        }
        events.push_back(std::move(event));
    }
    // Reached only when each line was accepted. An empty text, or one of comments only, also
    // succeeds and gives no events.
    m_Events = std::move(events);
    return true;
}

bool InputScript::HasMouse() const
{
    for (const ScriptEvent& event : m_Events)
        if (event.kind == ScriptEvent::kMouse)
            return true;
    return false;
}

bool InputScript::ParseFile(const char* path, std::string* error)
{
    // Parse clears the list too, but a failed read returns before reaching it.
    m_Events.clear();
    std::string text;
    if (!foundation::ReadFileUpTo(path, kMaxScriptSize, text))
    {
        // This message names the file and has no line number, since no line was read.
        if (error != nullptr)
            *error = std::string("input script ") + (path != nullptr ? path : "(null)") +
                     ": cannot be read, or larger than 4 MiB";
        return false;
    }
    return Parse(text, error);
}
} // namespace uikit
