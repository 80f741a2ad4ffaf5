// The program's entry: starts the application shell, which starts the engine.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/PlayerStartup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"

namespace
{
// The player data sits in the "Data" folder beside the program, as in an
// application bundle. TALVO_DATA_PATH overrides it for tools and tests.
std::filesystem::path DataFolder(const char* argv0)
{
    if (const char* env = std::getenv("TALVO_DATA_PATH"); env && *env)
        return env;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec)
        exe = std::filesystem::absolute(argv0);
    return exe.parent_path() / "Data";
}

int Run(const std::filesystem::path& data)
{
    // Relative paths are the data folder's. The player data archive, when there is one,
    // answers for the data folder's paths.
    FileSystem::SetCurrentDirectory(data.c_str());
    const std::filesystem::path archive = data / "data.talvo3d";
    if (IsExistingFile(archive.c_str()))
        GetFileSystem()->MountPlayerDataArchive(data.c_str(), archive.c_str());

    if (!IsExistingFile((data / "globalgamemanagers").c_str()))
    {
        std::fprintf(stderr, "No GlobalGameManagers file was found, quitting player!\n");
        return 1;
    }
    std::fprintf(stderr, "Player data found at %s, but the engine cannot start yet.\n", data.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    (void)argc;
    const std::filesystem::path data = DataFolder(argv[0]);
    PlayerInitializeRuntime();
    const int status = Run(data);
    PlayerShutdownRuntime();
    return status;
}
