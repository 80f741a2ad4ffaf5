// talvo-databuilder: writes the game's player data.
//   talvo-databuilder [--assets <Game/Assets folder>] [--font <file>] <Data folder>
#include <cstdio>
#include <cstring>
#include <string>

#include "Tools/DataBuilder/GameData.h"

int main(int argc, char** argv)
{
    GameDataOptions options;
    options.assets = TALVO_GAME_ASSETS_DIR;
    options.font = TALVO_BUILTIN_FONT_FILE;
    std::string folder;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--assets") == 0 && i + 1 < argc)
            options.assets = argv[++i];
        else if (std::strcmp(argv[i], "--font") == 0 && i + 1 < argc)
            options.font = argv[++i];
        else if (argv[i][0] != '-' && folder.empty())
            folder = argv[i];
        else
        {
            std::fprintf(stderr, "talvo-databuilder: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (folder.empty())
    {
        std::fprintf(stderr, "usage: talvo-databuilder [--assets <folder>] [--font <file>] <Data folder>\n");
        return 2;
    }
    std::string error;
    if (!BuildGameData(folder, options, error))
    {
        std::fprintf(stderr, "talvo-databuilder: %s\n", error.c_str());
        return 1;
    }
    std::printf("talvo-databuilder: wrote %s\n", folder.c_str());
    return 0;
}
