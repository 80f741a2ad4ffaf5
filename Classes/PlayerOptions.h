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
    bool scaleGiven = false;          // --scale was given: the window keeps it even where it does not fit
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
    // --plugin FILE (repeatable): native plug-in libraries loaded before the application starts.
    std::vector<std::string> plugins;
    // --capture FRAME:FILE[:FACTOR] (repeatable): a screenshot stored just before that
    // presented frame (counted from 1), FACTOR times the screen's size (below 1 taken as 1).
    struct Capture
    {
        uint64_t frame = 0;
        std::string file;
        int32_t factor = 1;
    };
    std::vector<Capture> captures;
    // --movie FILE[:CONTROL[:SCALING]]: a full-screen movie started at the first frame.
    // CONTROL 0 full, 1 minimal, 2 cancel on touch, 3 hidden; SCALING 0 none, 1 aspect
    // fit, 2 aspect fill, 3 fill.
    struct Movie
    {
        std::string file; // empty: none
        int32_t control = 0;
        int32_t scaling = 1;
    };
    Movie movie;
    // --camera DEVICE[:WxH[:FPS]]: the engine's webcam texture started at start-up on that
    // camera (unknown names take the first camera); sizes and rates of 0 or less take the
    // nearest preset and range.
    struct Camera
    {
        std::string device; // empty: none
        int32_t width = 640;
        int32_t height = 480;
        float fps = 30.0f;
    };
    Camera camera;
    bool cameraRequested = false;

    // How the run keeps time, chance and workers (PlayerClockStep below).
    int32_t fixedFps = 0;   // --fixed-fps N (1 to 1000): each display refresh is 1/N s; 0 not given
    bool realTime = false;  // --real-time: the host's real clock even with --frames or --png-frames
    bool seedGiven = false; // --seed N: the engine-wide random generator's seed (32 bits)
    uint32_t seed = 0;
    int32_t jobWorkers = -1; // --job-workers N (0 to 64; 0: jobs run on the main thread); -1 by the processors
    // --help or -h: the usage on standard output, status 0, nothing started.
    bool help = false;
    // --version: the program's and the engine's version on standard output, status 0.
    bool version = false;
    // --log-level error|warning|info: how much of the engine's output is printed (errors
    // always; info, the default, prints everything).
    std::string logLevel = "info";
    // --touch: the window's mouse is a finger on a touch screen (the game's touch path), not
    // a desktop's mouse.
    bool touch = false;
};

extern const char* const kPlayerOptionsUsage;

// Fills options and the engine's arguments (argv[0] first, then what is not ours, then a
// null entry). False with the reason for a missing or malformed value.
bool ParsePlayerOptions(int argc, char** argv, PlayerOptions& options, std::vector<char*>& engineArguments,
                        std::string* error);
// The clock a run keeps: the seconds each display refresh adds to the stepped clock, or 0
// for the host's real clock. --fixed-fps N chooses 1/N; --frames and --png-frames, whose
// frames are meant to be compared, imply 1/60 unless --real-time asks for the real clock;
// any other run (a person playing) keeps the real clock.
double PlayerClockStep(const PlayerOptions& options);

// An unknown --gfx-threading value stops the start with status 1 and the values there are.
bool CheckGfxThreadingChoice(const std::string& choice, std::string* error);
