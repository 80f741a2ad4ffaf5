/*
 * Turns the input bytes into an argument list, parses it and aborts when an accepted result breaks
 * a rule. A refused line only needs an error text; an accepted one has both the engine's remaining
 * arguments and the parsed options checked.
 */
#include "Classes/Tests/Fuzz/PlayerOptionsFuzzTarget.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Classes/PlayerOptions.h"

void PlayerOptionsFuzzInitialize() {}

namespace
{
// Calls abort itself, so the checks also hold in builds where assert is compiled out.
void Check(bool holds)
{
    if (!holds)
        std::abort();
}
} // namespace

int PlayerOptionsFuzzOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"talvo-player"};
    std::string current;
    for (size_t i = 0; i < size; ++i)
    {
        // Empty arguments are kept: the bytes "-a", NUL, NUL, "b" give "-a", "" and "b". A NUL at
        // the very end adds no further argument.
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current.push_back(static_cast<char>(data[i]));
    }
    if (!current.empty())
        arguments.push_back(current);
    // These pointers lead into the strings of arguments, so that vector must not change from here
    // on.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    PlayerOptions options;
    std::vector<char*> engine;
    std::string error;
    if (!ParsePlayerOptions(static_cast<int>(arguments.size()), argv.data(), options, engine, &error))
    {
        // A refusal says why.
        Check(!error.empty());
        return 0;
    }
    // The engine's line: the program's name first, a null last, no option of ours and no
    // two-dash word between.
    Check(engine.size() >= 2 && engine.front() == argv[0] && engine.back() == nullptr);
    // Skips the name at the front and the null at the back, which cannot be made into a string.
    for (size_t i = 1; i + 1 < engine.size(); ++i)
    {
        const std::string word = engine[i];
        // A bare "--" is let through; only longer words such as "--x" fail.
        Check(!(word.size() > 2 && word.compare(0, 2, "--") == 0));
        Check(word != "-h");
    }
    // Every value within what the player can do with it.
    Check(options.screenSize.width >= 1 && options.screenSize.width <= 16384 && options.screenSize.height >= 1 &&
          options.screenSize.height <= 16384);
    Check(std::isfinite(options.scale) && options.scale > 0 && options.scale <= 8);
    Check(options.frames >= -1);
    Check(options.pngFrames.size() <= 10000);
    for (uint64_t frame : options.pngFrames)
        Check(frame >= 1);
    for (const PlayerOptions::Capture& capture : options.captures)
        Check(capture.frame >= 1 && !capture.file.empty() && capture.factor >= 1 && capture.factor <= (1 << 16));
    // Control and scaling are held to 0 to 3 only when a movie was named.
    if (!options.movie.file.empty())
        Check(options.movie.control >= 0 && options.movie.control <= 3 && options.movie.scaling >= 0 &&
              options.movie.scaling <= 3);
    if (options.cameraRequested)
        Check(!options.camera.device.empty() && std::abs(options.camera.width) <= 16384 &&
              std::abs(options.camera.height) <= 16384 && std::isfinite(options.camera.fps) &&
              std::abs(options.camera.fps) <= 1000);
    std::string choice;
    // Parsing can succeed with a threading choice that is refused here, and that refusal needs a
    // text too.
    if (!CheckGfxThreadingChoice(options.gfxThreading, &choice))
        Check(!choice.empty());
    return 0;
}
