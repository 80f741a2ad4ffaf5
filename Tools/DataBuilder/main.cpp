// talvo-databuilder: writes the game's player data.
//   talvo-databuilder [--assets <folder>] [--shaders <folder>] [--font <file>] <Data folder>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Player/EngineStartup.h"
#include "Tools/DataBuilder/GameData.h"

namespace
{
const char kUsage[] =
    "usage: talvo-databuilder [options] <Data folder>\n"
    "Writes the game's player data (the folder talvo-player reads as its Data) into a staging\n"
    "folder beside it, which takes its place only once every file is written.\n"
    "  --assets FOLDER   the game's asset sources (its shader texts in FOLDER/Shaders) instead\n"
    "                    of the copy this program carries\n"
    "  --shaders FOLDER  the engine's built-in shader texts instead of the copy it carries\n"
    "  --font FILE       the font stored as the built-in \"Arial\" (default: the font fontconfig\n"
    "                    gives for Arial, Liberation Sans on Debian)\n"
    "  --version         the program's and the engine's version\n"
    "  --help, -h        this text\n";
} // namespace

// Exits with 0 on success or after printing help or version, 1 when the build fails and 2 when the
// command line is wrong. Errors go to stderr, so stdout carries only requested text and the
// closing message.
int main(int argc, char** argv)
{
    GameDataOptions options;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        // Worked out ahead of the branches so that one check covers the three options, and each
        // branch below can take argv[++i] knowing it is there.
        const bool takesValue = std::strcmp(argument, "--assets") == 0 || std::strcmp(argument, "--shaders") == 0 ||
                                std::strcmp(argument, "--font") == 0;
        // Acts as soon as it is met: later arguments are not looked at, but a mistake before it
        // has already ended the program.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argument, "--version") == 0)
        {
            std::printf("talvo-databuilder, engine %s\n", kEngineVersionText);
            return 0;
        }
        if (takesValue && i + 1 >= argc)
        {
            std::fprintf(stderr, "talvo-databuilder: %s needs a value\n%s", argument, kUsage);
            return 2;
        }
        // The value is taken whatever it looks like, so `--font --help` names a font file called
        // `--help`. The first argument without a leading dash becomes the folder; a second one
        // counts as unknown.
        if (std::strcmp(argument, "--assets") == 0)
            options.assets = argv[++i];
        else if (std::strcmp(argument, "--shaders") == 0)
            options.builtinShaders = argv[++i];
        else if (std::strcmp(argument, "--font") == 0)
            options.font = argv[++i];
        else if (argument[0] != '-' && folder.empty())
            folder = argument;
        else
        {
            std::fprintf(stderr, "talvo-databuilder: unknown argument '%s'\n%s", argument, kUsage);
            return 2;
        }
    }
    if (folder.empty())
    {
        std::fprintf(stderr, "talvo-databuilder: no Data folder given\n%s", kUsage);
        return 2;
    }
    std::string error;
    // BuildGameData explains a failure through `error`, which is printed behind the program's
    // name.
    if (!BuildGameData(folder, options, error))
    {
        std::fprintf(stderr, "talvo-databuilder: %s\n", error.c_str());
        return 1;
    }
    std::printf("talvo-databuilder: wrote %s\n", folder.c_str());
    return 0;
}
