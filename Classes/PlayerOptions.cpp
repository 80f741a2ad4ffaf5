/*
 * Turns the command line into a filled PlayerOptions and a second argument list for the engine,
 * and refuses bad input with a sentence that says what was expected. ParsePlayerOptions walks the
 * arguments once and hands values that need checking to small parsers that answer true or false.
 * It words most refusals itself; the helpers for the run-mode options and for unknown names word
 * their own. The number parsers accept a text only when the conversion used it to its end. The
 * clock step is derived from the finished options, so it belongs after parsing.
 */
#include "Classes/PlayerOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

// The limits in this text are written out by hand, apart from the parsers that enforce them, so a
// changed range has to be changed in both places and in the refusal message.
const char* const kPlayerOptionsUsage =
    "options: --headless | --window, --screen WIDTHxHEIGHT (points), --scale S, --system-version V,\n"
    "         --frames N (display refreshes to run, 60 a second; the game presents a frame every second\n"
    "           refresh, so --frames 120 shows 60 of them), --input SCRIPT, --data FOLDER,\n"
    "         --png-frames N,M,... (presented frames, counted from 1, not refreshes), --png-folder FOLDER,\n"
    "         --error-log FILE (the run's errors, one a line),\n"
    "         --log-level error|warning|info (errors and warnings go to standard error, the rest to\n"
    "           standard output; error prints only errors, warning also warnings, info everything);\n"
    "         --frame-stats FILE (per presented frame: number, draw calls, batches, triangles, vertices, SetPass calls);\n"
    "         --gfx-threading direct|client|threaded (how the graphics device is created; default direct);\n"
    "         --metal (the system offers Metal);\n"
    "         --plugin FILE (repeatable: a native plug-in library, loaded before the application starts);\n"
    "         --capture FRAME:FILE[:FACTOR] (repeatable: a PNG screenshot just before that presented frame,\n"
    "           FACTOR times the screen's size; a relative FILE goes under the data folder's parent);\n"
    "         --movie FILE[:CONTROL[:SCALING]] (a full-screen movie at the first frame: FILE under the data\n"
    "           folder or a file address; CONTROL 0 full, 1 minimal, 2 cancel on touch, 3 hidden;\n"
    "           SCALING 0 none, 1 aspect fit, 2 aspect fill, 3 fill);\n"
    "         --camera DEVICE[:WxH[:FPS]] (the engine's webcam texture started on that camera);\n"
    "         --fixed-fps N (1 to 1000: every display refresh adds 1/N s to the clock; --frames and\n"
    "           --png-frames imply 60), --real-time (the real clock), --seed N (the random generator's\n"
    "           seed, 0 to 4294967295), --job-workers N (0 to 64 job worker threads; 0: on the main thread);\n"
    "         --touch (the window's mouse is a finger on a touch screen, not a desktop's mouse);\n"
    "         --help, -h (this text); --version (the program's and the engine's version);\n"
    "         in the window: F11 switches full screen on and off, the window can be resized;\n"
    "         other arguments go to the engine, whose switches take one dash: -batchmode, -automated,\n"
    "         -runNativeTests, -stackTraceLogType None|ScriptOnly|Full, -force-clamped,\n"
    "         -force-desktop-glcontext, -no-extensions, -debugallocator\n";

namespace
{
// The switches the engine's command line reads (Runtime/Core/Startup), without their dash.
const char* const kPlayerEngineSwitches[] = {"batchmode",     "automated",      "runNativeTests",
                                             "stackTraceLogType", "force-clamped", "force-desktop-glcontext",
                                             "no-extensions", "debugallocator"};

// Sizes and counts a device could have; anything beyond is a typing error.
constexpr double kMaxScreenPoints = 16384.0;
// The refusal messages for --scale and --screen spell out 8 and 16384 as text and do not follow
// these constants.
constexpr double kMaxScale = 8.0;

// Converts the whole text or fails: "2.5" passes, while "2.5x", an empty text, "inf" and "nan" do
// not. out may be overwritten even on failure, so callers pass a local and copy it once the range
// is checked too.
bool ParseDecimal(const char* text, double& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    // strtod reports a range error only through errno and does not clear it on success, so a value
    // left by an earlier call would look like a failure here.
    errno = 0;
    out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(out);
}

// Splits at the first 'x', so "320x568" gives 320 and 568. out is written only after both numbers
// pass, which keeps the default size intact on a refusal.
bool ParseScreen(const char* text, uikit::Size& out)
{
    const char* x = text != nullptr ? std::strchr(text, 'x') : nullptr;
    if (x == nullptr)
        return false;
    const std::string width(text, x);
    double w = 0, h = 0;
    if (!ParseDecimal(width.c_str(), w) || !ParseDecimal(x + 1, h))
        return false;
    if (!(w >= 1 && w <= kMaxScreenPoints && h >= 1 && h <= kMaxScreenPoints))
        return false;
    out = uikit::Size{w, h};
    return true;
}

// Zero is a valid count. Negative numbers are refused because a negative frames field already
// means that the run has no frame limit.
bool ParseFrames(const char* text, int64_t& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0)
        return false;
    out = value;
    return true;
}

// A comma-separated list of frame numbers from 1, in any order; at most 10000 of them.
bool ParseFrameList(const char* text, std::vector<uint64_t>& out)
{
    // A repeated --png-frames therefore replaces the earlier list instead of adding to it. Order
    // and duplicates are kept as typed.
    out.clear();
    const char* p = text;
    while (p != nullptr && *p != '\0')
    {
        const char* comma = std::strchr(p, ',');
        const std::string item = comma != nullptr ? std::string(p, comma) : std::string(p);
        int64_t frame = 0;
        // An empty item, as in "1,,3", fails inside ParseFrames. The size test lets the 10000th
        // number in and refuses the next.
        if (!ParseFrames(item.c_str(), frame) || frame < 1 || out.size() >= 10000)
            return false;
        out.push_back(static_cast<uint64_t>(frame));
        p = comma != nullptr ? comma + 1 : nullptr;
        // Without this test the loop would simply end after "1,2," and accept it, since no empty
        // item would be left to parse.
        if (p != nullptr && *p == '\0')
            return false; // a trailing comma
    }
    return !out.empty();
}
// Allows a sign, so range checks are left to the callers. out changes only on success, which lets
// ParseCapture preset a default and call this on text that may not be a number.
bool ParseInt(const std::string& text, int64_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    out = value;
    return true;
}

// FRAME:FILE[:FACTOR]; the file may hold colons itself, so a last part that is a whole
// number is the factor.
bool ParseCapture(const std::string& text, PlayerOptions::Capture& out)
{
    const size_t first = text.find(':');
    if (first == std::string::npos)
        return false;
    int64_t frame = 0;
    if (!ParseInt(text.substr(0, first), frame) || frame < 1)
        return false;
    std::string file = text.substr(first + 1);
    int64_t factor = 1;
    // "3:shot.png:2" gives frame 3, file "shot.png" and factor 2. In "3:a:b.png" the last part is
    // no number, so the file stays "a:b.png" and the factor stays 1.
    const size_t last = file.rfind(':');
    if (last != std::string::npos && ParseInt(file.substr(last + 1), factor))
        file.resize(last);
    if (file.empty())
        return false;
    out.frame = static_cast<uint64_t>(frame);
    out.file = file;
    // An odd factor is not refused but pulled into 1 to 65536, so 0 and -4 both become 1. The
    // clamp runs on 64 bits, before the narrowing cast could change the value.
    out.factor = static_cast<int32_t>(std::clamp<int64_t>(factor, 1, 1 << 16));
    return true;
}

// FILE[:CONTROL[:SCALING]]; trailing numbers are the modes, the rest is the file (a file
// address keeps its colon).
bool ParseMovie(const std::string& text, PlayerOptions::Movie& out)
{
    std::string file = text;
    int64_t numbers[2] = {};
    int count = 0;
    for (; count < 2; ++count)
    {
        const size_t colon = file.rfind(':');
        int64_t value = 0;
        if (colon == std::string::npos || !ParseInt(file.substr(colon + 1), value))
            break;
        numbers[count] = value;
        file.resize(colon);
    }
    if (file.empty())
        return false;
    // Read from the end: with two numbers the last is the scaling.
    const int64_t control = count == 2 ? numbers[1] : count == 1 ? numbers[0] : 0;
    // For "a.mp4:1:2" the loop stored 2 and then 1, so control is 1 and scaling 2. For "a.mp4:2"
    // the only number is the control, and scaling takes 1, the same default as in the struct.
    const int64_t scaling = count == 2 ? numbers[0] : 1;
    if (control < 0 || control > 3 || scaling < 0 || scaling > 3)
        return false;
    out.file = file;
    out.control = static_cast<int32_t>(control);
    out.scaling = static_cast<int32_t>(scaling);
    return true;
}

// DEVICE[:WxH[:FPS]]
bool ParseCamera(const std::string& text, PlayerOptions::Camera& out)
{
    const size_t colon = text.find(':');
    // With no colon the length is npos and substr takes the whole text. Then only the device is
    // set and the size and rate keep the values out came in with.
    out.device = text.substr(0, colon);
    if (out.device.empty())
        return false;
    if (colon == std::string::npos)
        return true;
    const std::string rest = text.substr(colon + 1);
    const size_t second = rest.find(':');
    const std::string size = rest.substr(0, second);
    const size_t x = size.find('x');
    int64_t w = 0, h = 0;
    // Zero and negative sizes pass on purpose, since they ask for the nearest preset. The limits
    // on both sides keep the values within 32 bits for the casts below.
    if (x == std::string::npos || !ParseInt(size.substr(0, x), w) || !ParseInt(size.substr(x + 1), h) ||
        w > 16384 || h > 16384 || w < -16384 || h < -16384)
        return false;
    out.width = static_cast<int32_t>(w);
    out.height = static_cast<int32_t>(h);
    // "cam:1280x720" ends here with the rate untouched; "cam:1280x720:30" goes on to read 30.
    if (second == std::string::npos)
        return true;
    double fps = 0;
    if (!ParseDecimal(rest.substr(second + 1).c_str(), fps) || fps > 1000 || fps < -1000)
        return false;
    out.fps = static_cast<float>(fps);
    return true;
}

// A whole decimal number from low to high, nothing else around it.
bool ParseBoundedInt(const char* text, int64_t low, int64_t high, int64_t& out)
{
    // strtoll skips leading white space, so " 5" would pass ParseInt. The first character is
    // tested here to refuse it.
    if (text == nullptr || *text == '\0' || std::isspace(static_cast<unsigned char>(*text)))
        return false;
    int64_t value = 0;
    if (!ParseInt(text, value) || value < low || value > high)
        return false;
    out = value;
    return true;
}

// --fixed-fps, --seed and --job-workers; false with the reason for a bad value.
bool ParseRunModeOption(const std::string& arg, const char* value, PlayerOptions& options, std::string& reason)
{
    int64_t number = 0;
    // Only the refusal messages use this copy; a std::string must not be built from a null
    // pointer.
    const std::string text = value != nullptr ? value : "";
    if (arg == "--fixed-fps")
    {
        if (!ParseBoundedInt(value, 1, 1000, number))
        {
            reason = "--fixed-fps takes a whole number of frames a second from 1 to 1000, not '" + text + "'";
            return false;
        }
        options.fixedFps = static_cast<int32_t>(number);
    }
    else if (arg == "--seed")
    {
        if (!ParseBoundedInt(value, 0, UINT32_MAX, number))
        {
            reason = "--seed takes a whole number from 0 to 4294967295, not '" + text + "'";
            return false;
        }
        // Every 32-bit number is a valid seed, 0 included, so a separate flag has to record that
        // one was given.
        options.seedGiven = true;
        options.seed = static_cast<uint32_t>(number);
    }
    else
    {
        // This branch takes whatever is neither --fixed-fps nor --seed, so the caller must pass no
        // names but the three. 0 is a real choice here, and "not given" is -1.
        if (!ParseBoundedInt(value, 0, 64, number))
        {
            reason = "--job-workers takes a count of worker threads from 0 to 64, not '" + text + "'";
            return false;
        }
        options.jobWorkers = static_cast<int32_t>(number);
    }
    return true;
}

// None of ours, and the engine reads only one dash: a typing error either way. The engine's
// switches are matched regardless of letter case, as the engine does.
std::string UnknownOptionReason(const std::string& arg)
{
    // The caller guarantees a leading "--" and at least one more character, so skipping two is in
    // range. "--BatchMode" matches "batchmode" and the reason then names the one-dash switch.
    for (const char* name : kPlayerEngineSwitches)
    {
        if (strcasecmp(arg.c_str() + 2, name) == 0)
            return "unknown option " + arg + " (the engine's switch is -" + name + ", with one dash)";
    }
    return "unknown option " + arg;
}
} // namespace

// Options given twice take the last value, while --plugin and --capture collect each one. After a
// failure options may be partly filled and engineArguments lacks its closing null, so neither
// should be used.
bool ParsePlayerOptions(int argc, char** argv, PlayerOptions& options, std::vector<char*>& engineArguments,
                        std::string* error)
{
    engineArguments.clear();
    // The list holds the caller's own pointers, not copies, so argv has to outlive it.
    if (argc > 0)
        engineArguments.push_back(argv[0]);
    // Returns false so that a branch can store its reason and leave in one statement. A null error
    // is allowed and drops the reason.
    auto fail = [&](const std::string& reason)
    {
        if (error != nullptr)
            *error = reason;
        return false;
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The next argument is taken as the value whatever it looks like, leading dashes included;
        // this is what lets a negative number reach its parser and be refused with the proper
        // message.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--headless")
            options.window = false;
        else if (arg == "--window")
            options.window = true;
        else if (arg == "--metal")
            options.metal = true;
        else if (arg == "--real-time")
            options.realTime = true;
        else if (arg == "--fixed-fps" || arg == "--seed" || arg == "--job-workers")
        {
            if (value == nullptr)
                return fail(arg + " needs a value");
            // Steps over the value, which the loop would otherwise read as an option or pass on to
            // the engine.
            ++i;
            std::string reason;
            if (!ParseRunModeOption(arg, value, options, reason))
                return fail(reason);
        }
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else if (arg == "--touch")
            options.touch = true;
        else if (arg == "--screen" || arg == "--scale" || arg == "--system-version" || arg == "--frames" ||
                 arg == "--input" || arg == "--data" || arg == "--png-frames" || arg == "--png-folder" ||
                 arg == "--error-log" || arg == "--frame-stats" || arg == "--gfx-threading" || arg == "--plugin" ||
                 arg == "--capture" || arg == "--movie" || arg == "--camera" || arg == "--log-level")
        {
            if (value == nullptr)
                return fail(arg + " needs a value");
            ++i;
            // The last else of this chain stands for --data. A new option that is added to the
            // name list above but gets no branch here would silently set the data folder.
            if (arg == "--screen")
            {
                if (!ParseScreen(value, options.screenSize))
                    return fail("--screen takes WIDTHxHEIGHT in points (1 to 16384), not '" + std::string(value) + "'");
            }
            else if (arg == "--scale")
            {
                double scale = 0;
                // Written as a negated range so that anything not clearly inside it is refused; 0
                // is out and 8 is in.
                if (!ParseDecimal(value, scale) || !(scale > 0 && scale <= kMaxScale))
                    return fail("--scale takes a number above 0 and at most 8, not '" + std::string(value) + "'");
                options.scale = scale;
                options.scaleGiven = true;
            }
            else if (arg == "--frames")
            {
                if (!ParseFrames(value, options.frames))
                    return fail("--frames takes a count of 0 or more, not '" + std::string(value) + "'");
            }
            else if (arg == "--png-frames")
            {
                if (!ParseFrameList(value, options.pngFrames))
                    return fail("--png-frames takes frame numbers from 1 separated by commas, not '" +
                                std::string(value) + "'");
            }
            else if (arg == "--plugin")
                options.plugins.push_back(value);
            else if (arg == "--capture")
            {
                PlayerOptions::Capture capture;
                if (!ParseCapture(value, capture))
                    return fail("--capture takes FRAME:FILE[:FACTOR] with a frame from 1, not '" + std::string(value) + "'");
                options.captures.push_back(capture);
            }
            else if (arg == "--movie")
            {
                if (!ParseMovie(value, options.movie))
                    return fail("--movie takes FILE[:CONTROL[:SCALING]] with modes 0 to 3, not '" + std::string(value) + "'");
            }
            else if (arg == "--camera")
            {
                if (!ParseCamera(value, options.camera))
                    return fail("--camera takes DEVICE[:WxH[:FPS]], not '" + std::string(value) + "'");
                options.cameraRequested = true;
            }
            else if (arg == "--png-folder")
                options.pngFolder = value;
            else if (arg == "--frame-stats")
                options.frameStatsFile = value;
            else if (arg == "--gfx-threading")
                options.gfxThreading = value; // checked by CheckGfxThreadingChoice
            else if (arg == "--system-version")
                options.systemVersion = value;
            else if (arg == "--input")
                options.inputScript = value;
            else if (arg == "--error-log")
                options.errorLog = value;
            else if (arg == "--log-level")
            {
                if (std::strcmp(value, "error") != 0 && std::strcmp(value, "warning") != 0 &&
                    std::strcmp(value, "info") != 0)
                    return fail("--log-level takes error, warning or info, not '" + std::string(value) + "'");
                options.logLevel = value;
            }
            else
                options.dataFolder = value;
        }
        else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
            return fail(UnknownOptionReason(arg));
        else
            engineArguments.push_back(argv[i]);
    }
    // Tested after the loop so that the order of the two options does not matter. The smallest
    // accepted --fixed-fps is 1, so a value above 0 means it was given.
    if (options.realTime && options.fixedFps > 0)
        return fail("--real-time and --fixed-fps choose different clocks; give one of them");
    // Ends the list the way a C argv ends. The vector's size is therefore one more than the number
    // of arguments.
    engineArguments.push_back(nullptr);
    return true;
}

// The order of the tests is the precedence. With --real-time and --frames 120 the first test
// answers 0; with --fixed-fps 50 and --frames 120 the second answers 0.02, and the implied 1/60 is
// not reached.
double PlayerClockStep(const PlayerOptions& options)
{
    if (options.realTime)
        return 0.0;
    if (options.fixedFps > 0)
        return 1.0 / options.fixedFps;
    // frames starts at -1, so even --frames 0 counts as given and selects the stepped clock.
    if (options.frames >= 0 || !options.pngFrames.empty())
        return 1.0 / 60.0;
    return 0.0;
}

// Kept apart from the parser, which stores the text unchecked. On a bad choice error is written
// without a null test, so the caller must pass a string.
bool CheckGfxThreadingChoice(const std::string& choice, std::string* error)
{
    if (choice == "direct" || choice == "client" || choice == "threaded")
        return true;
    *error = "--gfx-threading takes direct, client or threaded, not '" + choice + "'";
    return false;
}
