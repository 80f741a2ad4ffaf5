#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/UIKit/Geometry.h"

// The options of talvo-player. Every other argument is left for the engine's command line,
// in order, except one starting with "--": the engine's switches take one dash, so that is
// a typing error and is refused.
struct PlayerOptions
{
    bool window = false;              // --window (default --headless)
    uikit::Size screenSize{320, 568}; // --screen WIDTHxHEIGHT, points in portrait
    double scale = 2.0;               // --scale S
    std::string systemVersion;        // --system-version V (empty: the layer's default)
    int64_t frames = -1;              // --frames N (negative: until terminated)
    std::string inputScript;          // --input PATH: touches, text, turns and sensor readings
    std::string dataFolder;           // --data PATH (before TALVO_DATA_PATH)
    // --png-frames N,M,...: the presented frames (counted from 1) written as PNG files
    // "frame-NNNNN.png" into --png-folder PATH (default: the current folder).
    std::vector<uint64_t> pngFrames;
    std::string pngFolder;
    std::string errorLog; // --error-log FILE: the run's errors, one a line (PlayerErrorLog.h)
    // --frame-stats FILE: one line per presented frame of the main screen (headless).
    std::string frameStatsFile;
    // --gfx-threading direct|client|threaded: how the graphics device is created (the
    // real device alone, the device client over it, the client with a render thread).
    std::string gfxThreading = "direct";
    // --metal: the system offers Metal, which the shell then prefers (else OpenGL ES).
    bool metal = false;
};

extern const char* const kPlayerOptionsUsage;

// Fills options and the engine's arguments (argv[0] first, then what is not ours, then a
// null entry). False with the reason for a missing or malformed value.
bool ParsePlayerOptions(int argc, char** argv, PlayerOptions& options, std::vector<char*>& engineArguments,
                        std::string* error);
// An unknown --gfx-threading value stops the start with status 1 and the values there are.
bool CheckGfxThreadingChoice(const std::string& choice, std::string* error);
