#include "Classes/PlayerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

const char* const kPlayerOptionsUsage =
    "options: --headless | --window, --screen WIDTHxHEIGHT (points), --scale S, --system-version V,\n"
    "         --frames N, --input SCRIPT, --data FOLDER, --png-frames N,M,... (presented frames from 1),\n"
    "         --png-folder FOLDER, --error-log FILE (the run's errors, one a line),\n"
    "         --frame-stats FILE (per presented frame: number, draw calls, batches, triangles, vertices, SetPass calls);\n"
    "         --gfx-threading direct|client|threaded (how the graphics device is created; default direct);\n"
    "         --metal (the system offers Metal);\n"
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
constexpr double kMaxScale = 8.0;

bool ParseDecimal(const char* text, double& out)
{
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text, &end);
    return errno == 0 && end != text && *end == '\0' && std::isfinite(out);
}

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
    out.clear();
    const char* p = text;
    while (p != nullptr && *p != '\0')
    {
        const char* comma = std::strchr(p, ',');
        const std::string item = comma != nullptr ? std::string(p, comma) : std::string(p);
        int64_t frame = 0;
        if (!ParseFrames(item.c_str(), frame) || frame < 1 || out.size() >= 10000)
            return false;
        out.push_back(static_cast<uint64_t>(frame));
        p = comma != nullptr ? comma + 1 : nullptr;
        if (p != nullptr && *p == '\0')
            return false; // a trailing comma
    }
    return !out.empty();
}
// None of ours, and the engine reads only one dash: a typing error either way. The engine's
// switches are matched regardless of letter case, as the engine does.
std::string UnknownOptionReason(const std::string& arg)
{
    for (const char* name : kPlayerEngineSwitches)
    {
        if (strcasecmp(arg.c_str() + 2, name) == 0)
            return "unknown option " + arg + " (the engine's switch is -" + name + ", with one dash)";
    }
    return "unknown option " + arg;
}
} // namespace

bool ParsePlayerOptions(int argc, char** argv, PlayerOptions& options, std::vector<char*>& engineArguments,
                        std::string* error)
{
    engineArguments.clear();
    if (argc > 0)
        engineArguments.push_back(argv[0]);
    auto fail = [&](const std::string& reason)
    {
        if (error != nullptr)
            *error = reason;
        return false;
    };
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--headless")
            options.window = false;
        else if (arg == "--window")
            options.window = true;
        else if (arg == "--metal")
            options.metal = true;
        else if (arg == "--screen" || arg == "--scale" || arg == "--system-version" || arg == "--frames" ||
                 arg == "--input" || arg == "--data" || arg == "--png-frames" || arg == "--png-folder" ||
                 arg == "--error-log" || arg == "--frame-stats" || arg == "--gfx-threading")
        {
            if (value == nullptr)
                return fail(arg + " needs a value");
            ++i;
            if (arg == "--screen")
            {
                if (!ParseScreen(value, options.screenSize))
                    return fail("--screen takes WIDTHxHEIGHT in points (1 to 16384), not '" + std::string(value) + "'");
            }
            else if (arg == "--scale")
            {
                double scale = 0;
                if (!ParseDecimal(value, scale) || !(scale > 0 && scale <= kMaxScale))
                    return fail("--scale takes a number above 0 and at most 8, not '" + std::string(value) + "'");
                options.scale = scale;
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
            else
                options.dataFolder = value;
        }
        else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0)
            return fail(UnknownOptionReason(arg));
        else
            engineArguments.push_back(argv[i]);
    }
    engineArguments.push_back(nullptr);
    return true;
}

bool CheckGfxThreadingChoice(const std::string& choice, std::string* error)
{
    if (choice == "direct" || choice == "client" || choice == "threaded")
        return true;
    *error = "--gfx-threading takes direct, client or threaded, not '" + choice + "'";
    return false;
}
