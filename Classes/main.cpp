// The program's entry: starts the application shell, which starts the engine.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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
}

int main(int argc, char** argv)
{
    (void)argc;
    const std::filesystem::path data = DataFolder(argv[0]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(data / "globalgamemanagers", ec))
    {
        std::fprintf(stderr, "No GlobalGameManagers file was found, quitting player!\n");
        return 1;
    }
    std::fprintf(stderr, "Player data found at %s, but the engine cannot start yet.\n", data.c_str());
    return 1;
}
